"""One self-contained HTML page that shows every icon of glyphora_free_pack
with its constant name and key, grouped by family, with a search box, a
colour picker and a size slider. The page needs no network: the icons are
inline SVG and the script and styles are inline too. `python -m
glyphora_web gallery OUTPUT.html` writes it (and the folder it goes in)."""

from __future__ import annotations

import html
import os
import tempfile

import glyphora_free_pack

from .catalogue import FAMILIES


STYLE = """
:root { --size: 32px; color-scheme: light dark; }
body { font: 14px/1.4 system-ui, sans-serif; margin: 0 1.5rem 2rem; }
header { position: sticky; top: 0; padding: .75rem 0; background: Canvas;
         display: flex; gap: 1rem; align-items: center; flex-wrap: wrap;
         border-bottom: 1px solid #8884; }
header h1 { font-size: 1.2rem; margin: 0 1rem 0 0; }
#search { font: inherit; padding: .3rem .5rem; width: 18rem; }
#shown { opacity: .7; }
h2 { margin: 1.5rem 0 .5rem; font-size: 1.1rem; }
h2 .count { font-weight: normal; opacity: .6; }
ul.grid { list-style: none; margin: 0; padding: 0; display: grid; gap: .5rem;
          grid-template-columns: repeat(auto-fill, minmax(11rem, 1fr)); }
li.icon { display: flex; flex-direction: column; align-items: center; gap: .25rem;
          padding: .6rem .3rem; border: 1px solid #8883; border-radius: 6px;
          text-align: center; overflow-wrap: anywhere; }
li.icon svg { width: var(--size); height: var(--size); }
li.icon code { font-size: 11px; }
li.icon .key { font-size: 11px; opacity: .65; }
[hidden] { display: none !important; }
"""

SCRIPT = """
(function () {
  var search = document.getElementById("search");
  var shown = document.getElementById("shown");
  var colour = document.getElementById("colour");
  var size = document.getElementById("size");
  var items = Array.prototype.slice.call(document.querySelectorAll("li.icon"));
  var sections = Array.prototype.slice.call(document.querySelectorAll("section.family"));
  function filter() {
    var words = search.value.toLowerCase().split(/\\s+/).filter(Boolean);
    var total = 0;
    items.forEach(function (item) {
      var text = item.getAttribute("data-search");
      var match = words.every(function (word) { return text.indexOf(word) >= 0; });
      item.hidden = !match;
      if (match) total += 1;
    });
    sections.forEach(function (section) {
      var count = section.querySelectorAll("li.icon:not([hidden])").length;
      section.querySelector(".count").textContent = count;
      section.hidden = count === 0;
    });
    shown.textContent = total + " of " + items.length + " icons";
  }
  search.addEventListener("input", filter);
  colour.addEventListener("input", function () { document.body.style.color = colour.value; });
  size.addEventListener("input", function () {
    document.documentElement.style.setProperty("--size", size.value + "px");
  });
  filter();
})();
"""


def family_sections() -> dict[str, list[tuple[str, glyphora_free_pack.Icon]]]:
    """The constants grouped by family, each in catalogue order."""
    groups: dict[str, list[tuple[str, glyphora_free_pack.Icon]]] = {family: [] for family in FAMILIES}
    for name in glyphora_free_pack.__all__[2:]:
        icon = getattr(glyphora_free_pack, name)
        groups[icon.family].append((name, icon))
    return groups


def icon_item(name: str, icon: glyphora_free_pack.Icon) -> str:
    key = f"{icon.family}/{icon.slug}"
    search = " ".join((name, key, icon.label)).lower()
    return (f'<li class="icon" data-key="{html.escape(key)}" data-search="{html.escape(search)}" '
            f'title="{html.escape(icon.label)}, {icon.width} x {icon.height}">'
            f'{icon.svg}<code>{html.escape(name)}</code>'
            f'<span class="key">{html.escape(key)}</span></li>')


def page() -> str:
    groups = family_sections()
    count = sum(len(group) for group in groups.values())
    parts = [
        "<!DOCTYPE html>",
        '<html lang="en">',
        "<head>",
        '<meta charset="utf-8">',
        '<meta name="viewport" content="width=device-width, initial-scale=1">',
        f"<title>glyphora_free_pack: {count} icons</title>",
        f"<style>{STYLE}</style>",
        "</head>",
        "<body>",
        "<header>",
        "<h1>glyphora_free_pack</h1>",
        '<input type="search" id="search" placeholder="Search name, key or label" autofocus>',
        '<label>Colour <input type="color" id="colour" value="#222222"></label>',
        '<label>Size <input type="range" id="size" min="16" max="96" value="32"></label>',
        f'<span id="shown">{count} of {count} icons</span>',
        "</header>",
        "<main>",
    ]
    for family in FAMILIES:
        group = groups[family]
        parts.append(f'<section class="family" id="family-{family}" data-family="{family}">')
        parts.append(f'<h2>{family.capitalize()} <span class="count">{len(group)}</span></h2>')
        parts.append('<ul class="grid">')
        parts.extend(icon_item(name, icon) for name, icon in group)
        parts.append("</ul>")
        parts.append("</section>")
    parts += ["</main>", f"<script>{SCRIPT}</script>", "</body>", "</html>", ""]
    return "\n".join(parts)


def write_file(path: str, text: str) -> None:
    """Writes `text` to `path` in one step (a reader never sees half a
    file, a failure leaves none), making its folder."""
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    descriptor, temporary = tempfile.mkstemp(prefix=".glyphora-", dir=folder)
    try:
        with os.fdopen(descriptor, "w", encoding="utf-8") as file:
            file.write(text)
        os.chmod(temporary, 0o644)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise
