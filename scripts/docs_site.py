"""MkDocs hook of the documentation site (mkdocs.yml): the maths of the pages is rendered
in the reader's browser by MathJax, copied into the site from Debian's libjs-mathjax and
fonts-mathjax, so that neither the build nor a reader's browser fetches anything from
outside. Only what the pages use is copied: the TeX input, the CommonHTML output and
its web fonts (about 1.5 MB of the package's 54)."""
import os
import shutil

from mkdocs.exceptions import PluginError

MATHJAX = "/usr/share/javascript/mathjax"
# Relative to MATHJAX; javascripts/mathjax_config.js names the same input, output and extensions.
PARTS = ["MathJax.js", "extensions", "jax/input/TeX", "jax/element", "jax/output/CommonHTML",
         "fonts/HTML-CSS/TeX/woff", "localization/en"]
SITE_FOLDER = "javascripts/mathjax"


def on_post_build(config, **_):
    if not os.path.isfile(os.path.join(MATHJAX, "MathJax.js")):
        raise PluginError(f"{MATHJAX}/MathJax.js not found: install Debian's libjs-mathjax and fonts-mathjax")
    target = os.path.join(config["site_dir"], SITE_FOLDER)
    for part in PARTS:
        source = os.path.join(MATHJAX, part)
        if not os.path.exists(source):
            raise PluginError(f"{source} not found: install Debian's libjs-mathjax and fonts-mathjax")
        destination = os.path.join(target, part)
        os.makedirs(os.path.dirname(destination), exist_ok=True)
        if os.path.isdir(source):
            shutil.copytree(source, destination, dirs_exist_ok=True)
        else:
            shutil.copyfile(source, destination)
