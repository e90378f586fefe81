from django.apps import AppConfig


class GlyphoraWebConfig(AppConfig):  # type: ignore[misc]  # Django has no types
    name = "glyphora_web.django"
    label = "glyphora_web"
    verbose_name = "Glyphora icons"
