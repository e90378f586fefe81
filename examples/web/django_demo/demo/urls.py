from django.urls import path

from demo import views

urlpatterns = [path("", views.icons, name="icons"), path("style.css", views.style, name="style")]
