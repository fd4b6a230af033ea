// MathJax 2 (Debian's libjs-mathjax, copied into the site by scripts/docs_site.py) for
// the maths that pymdownx.arithmatex leaves in the pages as \( \) and \[ \].
window.MathJax = {
  jax: ["input/TeX", "output/CommonHTML"],
  extensions: ["tex2jax.js"],
  TeX: { extensions: ["AMSmath.js", "AMSsymbols.js"] },
  tex2jax: {
    inlineMath: [["\\(", "\\)"]],
    displayMath: [["\\[", "\\]"]],
    processEscapes: true,
    ignoreClass: ".*|",
    processClass: "arithmatex"
  },
  showMathMenu: false,
  messageStyle: "none"
};
