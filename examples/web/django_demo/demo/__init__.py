"""The demo project and its one app: settings, the URL, the view, the
templates and the icon tag library."""
