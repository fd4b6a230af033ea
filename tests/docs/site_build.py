#!/usr/bin/python3
"""The documentation site: built by mkdocs with --strict (a broken link, a missing page
or an unknown option fails it), no link to a heading a page does not have, every page of
docs/ in its navigation, and a site that
fetches nothing from outside when read: its scripts and styles are its own, and the maths
it shows is rendered by the copy of MathJax it holds.

    /usr/bin/python3 tests/docs/site_build.py --out SITE_DIR

Exit status 0 when all holds, 1 otherwise, with one line per problem.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

import yaml

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DOCS = os.path.join(REPO, "docs")


def nav_pages(nav):
    for item in nav:
        value = item if isinstance(item, str) else next(iter(item.values()))
        if isinstance(value, list):
            yield from nav_pages(value)
        elif not re.match(r"^[a-z]+://", value):
            yield value


def pages_in_docs():
    found = set()
    for root, _, names in os.walk(DOCS):
        for name in names:
            if name.endswith(".md"):
                found.add(os.path.relpath(os.path.join(root, name), DOCS))
    return found


def problems_of_site(site):
    """Scripts, styles and images of every page that are not the site's own."""
    problems = []
    for root, _, names in os.walk(site):
        for name in names:
            if not name.endswith(".html"):
                continue
            with open(os.path.join(root, name), encoding="utf-8") as file:
                html = file.read()
            for tag in re.findall(r"<(?:script|img|link)\b[^>]*>", html):
                if tag.startswith("<link") and not re.search(r'rel="(stylesheet|preconnect|preload|icon)"', tag):
                    continue  # a link for search engines, not fetched by the page
                url = re.search(r'(?:src|href)="([^"]+)"', tag)
                if url and re.match(r"^(https?:)?//", url.group(1)):
                    problems.append(f"{os.path.relpath(os.path.join(root, name), site)}: fetched from outside: {tag}")
    return problems


def broken_anchors(site):
    """Links to a heading (PAGE.html#NAME) whose page has no such heading: mkdocs checks the
    pages a link names, not the places in them."""
    pages = {}
    for root, _, names in os.walk(site):
        for name in names:
            if name.endswith(".html"):
                path = os.path.join(root, name)
                with open(path, encoding="utf-8") as file:
                    pages[os.path.relpath(path, site)] = file.read()
    ids = {page: set(re.findall(r'\bid="([^"]+)"', html)) for page, html in pages.items()}
    problems = []
    for page, html in pages.items():
        for href in re.findall(r'<a\b[^>]*?href="([^"]+)"', html):
            if "#" not in href or re.match(r"^[a-z]+:", href):
                continue
            path, fragment = href.split("#", 1)
            target = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
            if fragment and target in ids and fragment not in ids[target]:
                problems.append(f"{page}: a link to {href}, a heading {target} does not have")
    return problems


def main(argv=None):
    parser = argparse.ArgumentParser(description="Builds the documentation site and checks it.")
    parser.add_argument("--out", required=True, help="the folder to build the site in (replaced)")
    arguments = parser.parse_args(argv)
    site = os.path.abspath(arguments.out)
    shutil.rmtree(site, ignore_errors=True)
    problems = []
    built = subprocess.run(["mkdocs", "build", "--strict", "--config-file", os.path.join(REPO, "mkdocs.yml"),
                            "--site-dir", site], capture_output=True, text=True)
    if built.returncode != 0:
        problems.append(f"mkdocs build --strict failed:\n{built.stdout}{built.stderr}")
    with open(os.path.join(REPO, "mkdocs.yml"), encoding="utf-8") as file:
        config = yaml.safe_load(file)
    listed = list(nav_pages(config["nav"]))
    problems += [f"mkdocs.yml lists {page} twice" for page in set(listed) if listed.count(page) > 1]
    problems += [f"docs/{page} is not in the navigation of mkdocs.yml" for page in sorted(pages_in_docs() - set(listed))]
    if built.returncode == 0:
        problems += problems_of_site(site)
        problems += broken_anchors(site)
        if not os.path.isfile(os.path.join(site, "javascripts", "mathjax", "MathJax.js")):
            problems.append("the site holds no MathJax")
        with open(os.path.join(site, "equilibrium.html"), encoding="utf-8") as file:
            if 'class="arithmatex"' not in file.read():
                problems.append("equilibrium.html shows no maths for MathJax to render")
    for problem in problems:
        print(problem)
    print(f"the site in {site}: {'built, every page in its navigation' if not problems else 'FAILED'}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
