"""The project's Python library, shared by its commands (scripts/,
packaging/, bench/) and its tests: the table of targets (targets), the
release's figures (release_figures) and the check of a wheel's manylinux tag
(manylinux). A command run by its path puts the top of the clone first on
sys.path and imports from here; pytest finds it through the pythonpath
setting in pyproject.toml."""
