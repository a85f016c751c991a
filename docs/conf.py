"""Sphinx configuration: the API reference from the installed package's numpydoc docstrings,
the pages in Markdown (MyST)."""

import kavlor

project = "Kavlor"
author = "The Kavlor developers"
copyright = "The Kavlor developers"
version = release = kavlor.__version__

extensions = ["sphinx.ext.autodoc", "numpydoc", "myst_parser"]
source_suffix = {".md": "markdown", ".rst": "restructuredtext"}
exclude_patterns = ["_build"]
myst_heading_anchors = 3

# numpydoc writes each docstring's sections; members are listed where the page asks for them.
numpydoc_show_class_members = False
numpydoc_class_members_toctree = False
autodoc_default_options = {"members": False}
# The Parameters sections give the types; signatures stay short, one per function (no overloads).
autodoc_typehints = "none"

html_theme = "furo"
html_title = f"Kavlor {release}"
html_static_path: list[str] = []
default_role = "py:obj"  # `name` in a docstring links to it
