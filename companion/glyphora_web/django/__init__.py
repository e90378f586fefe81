"""The Django app of glyphora_web: add "glyphora_web.django" to
INSTALLED_APPS, then {% load glyphora_icons %} in a template (see
templatetags/glyphora_icons.py). Its one setting, GLYPHORA_WEB, is a dict of
glyphora_web.Settings' fields:

    GLYPHORA_WEB = {"default_class": "icon", "missing": "fallback", "fallback": "solid/circle-question"}"""
