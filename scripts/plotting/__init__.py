"""The figures and the table of the plotting tool (scripts/plot_results.py)."""
