"""Settings of the demo: one app, no database, the debug page off, served
on 127.0.0.1 only (see serve.py)."""

import secrets

DEBUG = False
ALLOWED_HOSTS = ["127.0.0.1"]
# Nothing the demo signs outlives its process: a new key for every start.
SECRET_KEY = secrets.token_urlsafe(50)

# glyphora_web's app gives the templates {% load glyphora_icons %}; the demo's
# own app has the templates.
INSTALLED_APPS = ["glyphora_web.django", "demo"]
GLYPHORA_WEB = {"default_class": "icon"}
MIDDLEWARE = ["django.middleware.security.SecurityMiddleware", "demo.views.content_security_policy"]
ROOT_URLCONF = "demo.urls"
TEMPLATES = [{"BACKEND": "django.template.backends.django.DjangoTemplates", "APP_DIRS": True}]
DATABASES = {}
USE_TZ = True
TIME_ZONE = "UTC"

# With DEBUG off Django reports a failed request to nobody: print it.
LOGGING = {
    "version": 1,
    "disable_existing_loggers": False,
    "handlers": {"stderr": {"class": "logging.StreamHandler"}},
    "loggers": {"django.request": {"handlers": ["stderr"], "level": "ERROR"}},
}
