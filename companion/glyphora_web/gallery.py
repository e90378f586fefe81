"""One self-contained HTML page that shows every icon of glyphora_free_pack
with its constant name and key, grouped by family, with a search box, a
family filter, a colour picker and a size slider. Picking an icon (a click,
or Enter) opens a panel with the icon large, its key, family, label and
size, every way to write it (the Python constant, get_icon, the Django and
Jinja forms, the SVG markup as the module has it), each with a copy button,
and a download of its SVG. The search, the family and the picked icon live
in the address (#q=arrow&family=solid&icon=solid/arrow-down), so a reload
or a shared link opens the same view; the arrow keys move between icons and
Escape closes the panel.

The page needs no network: the icons are inline SVG and the script and
styles are inline too, each allowed by its hash in the page's own
Content-Security-Policy (POLICY, also the header to send when the page is
served). `python -m glyphora_web gallery OUTPUT.html` writes it (and the
folder it goes in)."""

from __future__ import annotations

import base64
import hashlib
import html

import glyphora_free_pack

from .catalogue import FAMILIES


STYLE = """
:root { --size: 32px; --focus: #1a66d9; color-scheme: light dark; }
body { font: 14px/1.4 system-ui, sans-serif; margin: 0 1.5rem 2rem; }
header { position: sticky; top: 0; z-index: 1; padding: .75rem 0; background: Canvas;
         display: flex; gap: 1rem; align-items: center; flex-wrap: wrap;
         border-bottom: 1px solid #8884; }
header h1 { font-size: 1.2rem; margin: 0 1rem 0 0; }
#search { font: inherit; padding: .3rem .5rem; width: 18rem; }
#family { font: inherit; padding: .25rem; }
#shown { opacity: .7; }
:focus-visible { outline: 3px solid var(--focus); outline-offset: 2px; }
h2 { margin: 1.5rem 0 .5rem; font-size: 1.1rem; }
h2 .count { font-weight: normal; opacity: .6; }
ul.grid { list-style: none; margin: 0; padding: 0; display: grid; gap: .5rem;
          grid-template-columns: repeat(auto-fill, minmax(11rem, 1fr)); }
li.icon { display: flex; scroll-margin: 5rem 0 1rem; }
li.icon > button { flex: 1; display: flex; flex-direction: column; align-items: center; gap: .25rem;
                   padding: .6rem .3rem; border: 1px solid #8883; border-radius: 6px; cursor: pointer;
                   font: inherit; color: inherit; background: none; text-align: center;
                   overflow-wrap: anywhere; }
li.icon > button:hover { border-color: #8888; }
li.icon.picked > button { border-color: var(--focus); background: #1a66d91a; }
li.icon svg { width: var(--size); height: var(--size); }
li.icon code { font-size: 11px; }
li.icon .key { font-size: 11px; opacity: .65; }
body.open > header, body.open > main { margin-right: min(34rem, 50vw); }
#panel { position: fixed; top: 0; right: 0; bottom: 0; z-index: 2; box-sizing: border-box;
         width: min(34rem, 50vw); overflow: auto; padding: 1rem 1.25rem 2rem; background: Canvas;
         border-left: 1px solid #8886; box-shadow: -4px 0 16px #0002; }
#panel-head { display: flex; align-items: center; justify-content: space-between; gap: 1rem; }
#panel h2 { margin: 0; overflow-wrap: anywhere; }
#panel-icon { display: flex; justify-content: center; padding: 1rem; margin: .75rem 0;
              border: 1px solid #8883; border-radius: 8px; }
#panel-icon svg { width: 8rem; height: 8rem; }
#facts { display: grid; grid-template-columns: max-content 1fr; gap: .2rem 1rem; margin: 0 0 1rem; }
#facts dt { opacity: .7; }
#facts dd { margin: 0; overflow-wrap: anywhere; }
.use { margin: 0 0 .9rem; }
.use-head { display: flex; align-items: baseline; justify-content: space-between; gap: .5rem; }
.use-head small { opacity: .65; }
.use pre { margin: .25rem 0 0; padding: .4rem .5rem; border-radius: 4px; background: #8881;
           white-space: pre-wrap; overflow-wrap: anywhere; max-height: 9rem; overflow: auto; }
#panel button, #download { font: inherit; padding: .2rem .6rem; border: 1px solid #8888; border-radius: 4px;
                           background: ButtonFace; color: ButtonText; cursor: pointer; text-decoration: none; }
#message { min-height: 1.4em; margin: .5rem 0; font-weight: 600; }
[hidden] { display: none !important; }
"""

SCRIPT = """
(function () {
  "use strict";
  function byId(id) { return document.getElementById(id); }
  var search = byId("search"), family = byId("family"), shown = byId("shown");
  var colour = byId("colour"), size = byId("size"), main = document.querySelector("main");
  var panel = byId("panel"), message = byId("message"), download = byId("download");
  var families = Array.prototype.map.call(family.options, function (option) { return option.value; });
  var items = Array.prototype.slice.call(document.querySelectorAll("li.icon"));
  var sections = Array.prototype.slice.call(document.querySelectorAll("section.family"));
  var byKey = new Map(), words = new Map(), visible = items, picked = null, roving = null, svgUrl = "";

  items.forEach(function (item) {
    var key = item.getAttribute("data-key");
    byKey.set(key, item);
    words.set(item, [item.querySelector("code").textContent, key, item.title].join(" ").toLowerCase());
    item.firstElementChild.tabIndex = -1;
  });

  function setRoving(item) {
    if (roving) roving.firstElementChild.tabIndex = -1;
    roving = item;
    if (roving) roving.firstElementChild.tabIndex = 0;
  }

  function filter() {
    var wanted = search.value.toLowerCase().split(/\\s+/).filter(Boolean);
    var only = family.value;
    visible = [];
    items.forEach(function (item) {
      var text = words.get(item);
      var match = (!only || item.getAttribute("data-key").indexOf(only + "/") === 0) &&
        wanted.every(function (word) { return text.indexOf(word) >= 0; });
      item.hidden = !match;
      if (match) visible.push(item);
    });
    sections.forEach(function (section) {
      var count = section.querySelectorAll("li.icon:not([hidden])").length;
      section.querySelector(".count").textContent = count;
      section.hidden = count === 0;
    });
    shown.textContent = visible.length + " of " + items.length + " icons";
    if (!roving || roving.hidden) setRoving(visible[0] || null);
  }

  // The address holds the view: #q=WORDS&family=FAMILY&icon=FAMILY/SLUG.
  function encode(text) { return encodeURIComponent(text).replace(/%2F/g, "/"); }
  function writeHash() {
    var parts = [];
    if (search.value) parts.push("q=" + encode(search.value));
    if (family.value) parts.push("family=" + encode(family.value));
    if (picked) parts.push("icon=" + encode(picked.getAttribute("data-key")));
    var hash = parts.length ? "#" + parts.join("&") : "";
    if (hash !== location.hash) history.replaceState(null, "", hash || location.pathname + location.search);
  }
  function readHash() {
    var values = new URLSearchParams(location.hash.slice(1));
    search.value = values.get("q") || "";
    family.value = families.indexOf(values.get("family")) > 0 ? values.get("family") : "";
    filter();
    var item = byKey.get(values.get("icon") || "");
    if (item) open(item, false); else close(false);
  }

  // The icon's SVG markup as the module has it: the inline <svg> written
  // back as XML gives the module's text again, byte for byte.
  function svgText(item) { return new XMLSerializer().serializeToString(item.querySelector("svg")); }

  function open(item, focus) {
    var key = item.getAttribute("data-key"), slug = key.slice(key.indexOf("/") + 1);
    var name = item.querySelector("code").textContent, svg = item.querySelector("svg");
    var box = svg.getAttribute("viewBox").split(" ");
    if (picked) picked.classList.remove("picked");
    picked = item;
    item.classList.add("picked");
    setRoving(item.hidden ? roving : item);
    byId("panel-title").textContent = item.title;
    byId("panel-icon").replaceChildren(svg.cloneNode(true));
    byId("fact-key").textContent = key;
    byId("fact-family").textContent = key.slice(0, key.indexOf("/"));
    byId("fact-label").textContent = item.title;
    byId("fact-size").textContent = box[2] + " \\u00d7 " + box[3];
    var text = svgText(item);
    document.querySelectorAll("#panel pre[data-form]").forEach(function (pre) {
      var form = pre.getAttribute("data-form");
      pre.firstElementChild.textContent = form === "svg" ? text :
        form.split("{key}").join(key).split("{name}").join(name);
    });
    if (svgUrl) URL.revokeObjectURL(svgUrl);
    svgUrl = URL.createObjectURL(new Blob([text], {type: "image/svg+xml"}));
    download.href = svgUrl;
    download.download = key.replace("/", "-") + ".svg";
    message.textContent = "";
    panel.hidden = false;
    document.body.classList.add("open");
    writeHash();
    if (focus) byId("panel-title").focus();
  }

  function close(focus) {
    if (!picked) return;
    var item = picked;
    picked.classList.remove("picked");
    picked = null;
    panel.hidden = true;
    document.body.classList.remove("open");
    writeHash();
    if (focus && !item.hidden) item.firstElementChild.focus();
  }

  function copy(button) {
    var pre = byId(button.getAttribute("aria-controls")), text = pre.textContent;
    var what = button.getAttribute("data-what");
    function refused() {
      var range = document.createRange();
      range.selectNodeContents(pre);
      var selection = window.getSelection();
      selection.removeAllRanges();
      selection.addRange(range);
      message.textContent = "The clipboard is not available here: the " + what +
        " is selected, press Ctrl+C (\\u2318C on a Mac) to copy it.";
    }
    if (!navigator.clipboard || !navigator.clipboard.writeText) { refused(); return; }
    navigator.clipboard.writeText(text).then(function () {
      message.textContent = "Copied the " + what + ".";
    }, refused);
  }

  // The next icon up or down: the nearest one by its left edge in the
  // closest row above or below.
  function vertical(index, step) {
    var here = visible[index].getBoundingClientRect(), row = null, best = -1, distance = Infinity;
    for (var i = index + step; i >= 0 && i < visible.length; i += step) {
      var box = visible[i].getBoundingClientRect();
      if (row === null) {
        if (step > 0 ? box.top <= here.top + 1 : box.top >= here.top - 1) continue;
        row = box.top;
      }
      if (Math.abs(box.top - row) > 1) break;
      if (Math.abs(box.left - here.left) < distance) { distance = Math.abs(box.left - here.left); best = i; }
    }
    return best;
  }

  function move(item, key) {
    var index = visible.indexOf(item), next = -1;
    if (key === "ArrowRight") next = index + 1;
    else if (key === "ArrowLeft") next = index - 1;
    else if (key === "ArrowDown") next = vertical(index, 1);
    else if (key === "ArrowUp") next = vertical(index, -1);
    else if (key === "Home") next = 0;
    else if (key === "End") next = visible.length - 1;
    else return false;
    if (next >= 0 && next < visible.length) {
      setRoving(visible[next]);
      visible[next].firstElementChild.focus();
    }
    return true;
  }

  main.addEventListener("click", function (event) {
    var item = event.target.closest("li.icon");
    if (item) open(item, true);
  });
  main.addEventListener("keydown", function (event) {
    var item = event.target.closest("li.icon");
    if (item && !event.altKey && !event.ctrlKey && !event.metaKey && move(item, event.key)) event.preventDefault();
  });
  document.addEventListener("keydown", function (event) {
    if (event.key === "Escape" && picked) { close(true); event.preventDefault(); }
  });
  panel.addEventListener("click", function (event) {
    var button = event.target.closest("button");
    if (!button) return;
    if (button.id === "close") close(true); else if (button.hasAttribute("aria-controls")) copy(button);
  });
  search.addEventListener("input", function () { filter(); writeHash(); });
  family.addEventListener("change", function () { filter(); writeHash(); });
  window.addEventListener("hashchange", readHash);
  colour.addEventListener("input", function () { document.body.style.color = colour.value; });
  size.addEventListener("input", function () {
    document.documentElement.style.setProperty("--size", size.value + "px");
  });
  readHash();
  document.documentElement.setAttribute("data-ready", "");
})();
"""

# Every way to write the picked icon, each a row of the panel: its id, what
# it is, where it goes, and its text with {key} and {name} for the icon's key
# and constant name ("svg": the icon's own markup).
USES = (
    ("constant", "Python constant", "import glyphora_free_pack", "glyphora_free_pack.{name}"),
    ("lookup", "Python lookup", "import glyphora_free_pack", 'glyphora_free_pack.get_icon("{key}")'),
    ("django", "Django tag", "after {% load glyphora_icons %}", '{% icon "{key}" %}'),
    ("jinja", "Jinja call", "after glyphora_web.jinja.install(env)", '{{ icon("{key}") }}'),
    ("django-use", "Django tag through a sprite", "with {% icon_sprite %} once in the page",
     '{% icon_use "{key}" %}'),
    ("jinja-use", "Jinja call through a sprite", "with {{ icon_sprite() }} once in the page",
     '{{ icon_use("{key}") }}'),
    ("svg", "SVG markup", "as the module has it", "svg"),
)


def _hash(text: str) -> str:
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode()).digest()).decode() + "'"


# The page's policy (in its <meta>, and the header to send when it is
# served): the web demos' default-src 'none', with the page's own style and
# script blocks allowed by their hashes and nothing else.
POLICY = f"default-src 'none'; style-src {_hash(STYLE)}; script-src {_hash(SCRIPT)}"
assert "</" not in STYLE + SCRIPT  # neither may end its element early


def family_sections() -> dict[str, list[tuple[str, glyphora_free_pack.Icon]]]:
    """The constants grouped by family, each in catalogue order."""
    groups: dict[str, list[tuple[str, glyphora_free_pack.Icon]]] = {family: [] for family in FAMILIES}
    for name in glyphora_free_pack.__all__[2:]:
        icon = getattr(glyphora_free_pack, name)
        groups[icon.family].append((name, icon))
    return groups


def icon_item(name: str, icon: glyphora_free_pack.Icon) -> str:
    key = html.escape(f"{icon.family}/{icon.slug}")
    return (f'<li class="icon" data-key="{key}" title="{html.escape(icon.label)}"><button type="button">'
            f'{icon.svg}<code>{html.escape(name)}</code><span class="key">{key}</span></button></li>')


def panel() -> list[str]:
    """The panel of the picked icon, filled by the script."""
    parts = [
        '<aside id="panel" aria-labelledby="panel-title" hidden>',
        '<div id="panel-head"><h2 id="panel-title" tabindex="-1"></h2>'
        '<button type="button" id="close" aria-label="Close the panel (Escape)">Close</button></div>',
        '<div id="panel-icon"></div>',
        '<dl id="facts"><dt>Key</dt><dd id="fact-key"></dd><dt>Family</dt><dd id="fact-family"></dd>'
        '<dt>Label</dt><dd id="fact-label"></dd><dt>Size</dt><dd id="fact-size"></dd></dl>',
        '<p><a id="download" href="#" download>Download SVG</a></p>',
        '<p id="message" role="status" aria-live="polite"></p>',
    ]
    for ident, what, where, form in USES:
        parts.append(f'<div class="use"><div class="use-head"><span><strong>{html.escape(what)}</strong> '
                     f'<small>{html.escape(where)}</small></span>'
                     f'<button type="button" id="copy-{ident}" aria-controls="use-{ident}" '
                     f'data-what="{html.escape(what)}">Copy</button></div>'
                     f'<pre id="use-{ident}" data-form="{html.escape(form)}"><code></code></pre></div>')
    parts.append("</aside>")
    return parts


def page() -> str:
    groups = family_sections()
    count = sum(len(group) for group in groups.values())
    parts = [
        "<!DOCTYPE html>",
        '<html lang="en">',
        "<head>",
        '<meta charset="utf-8">',
        f'<meta http-equiv="Content-Security-Policy" content="{html.escape(POLICY)}">',
        '<meta name="viewport" content="width=device-width, initial-scale=1">',
        f"<title>glyphora_free_pack: {count} icons</title>",
        f"<style>{STYLE}</style>",
        "</head>",
        "<body>",
        "<header>",
        "<h1>glyphora_free_pack</h1>",
        '<input type="search" id="search" placeholder="Search name, key or label" aria-label="Search" autofocus>',
        '<label>Family <select id="family"><option value="">All</option>'
        + "".join(f'<option value="{family}">{family.capitalize()}</option>' for family in FAMILIES)
        + "</select></label>",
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
    parts.append("</main>")
    parts += panel()
    parts += [f"<script>{SCRIPT}</script>", "</body>", "</html>", ""]
    return "\n".join(parts)

