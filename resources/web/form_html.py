"""The main form's window as the page's HTML, drawn at build time from its description (ui/Unit1.dfm),
so that it is on the screen with the page's first paint. It is the window the program would make:
the same elements with the same ids, roles, classes and places, in the same order (library.js makes
them, numbered in the order they are made: the window 1, then each control in the description's
order). When the program starts it takes these elements over instead of making them (library.js,
adopt), and sets every property again, so that where this drawing and the program differ the
program's wins; a scenario compares the two (web driver, "page: input before the program is up").
"""
import base64
import html
import re

# Properties that change nothing this drawing shows (the reader checks them; see platform/vcl).
IGNORED = {"Left", "Top", "BorderStyle", "Color", "Font.Charset", "Font.Color", "Font.Height", "Font.Name",
           "Font.Style", "OldCreateOrder", "Position", "OnDropFiles", "OnShow", "PixelsPerInch", "TextHeight",
           "OnClick", "TabOrder", "FocusControl", "AutoSize", "Width", "Height", "Caption", "Text",
           "Picture.Data", "ClientWidth", "ClientHeight"}
CONTROLS = {"TLabel": ("label", "label"), "TEdit": ("input", "edit"), "TButton": ("button", "button"),
            "TImage": ("img", "picture")}
# AutoSize where the description does not say (platform/vcl/controls.h).
AUTO_SIZE = {"TLabel": True, "TImage": False}
TOKEN = re.compile(r"\s*(?:(?P<str>(?:'(?:[^'\n]|'')*'|#\d+)+)|(?P<num>-?\d+)|(?P<hex>\{[0-9A-Fa-f\s]*\})"
                   r"|(?P<set>\[[^\]]*\])|(?P<name>[A-Za-z_][A-Za-z0-9_.]*)|(?P<punct>[:=+]))")


class FormError(Exception):
    pass


def _tokens(text):
    at = 0
    while True:
        match = TOKEN.match(text, at)
        if not match:
            if text[at:].strip():
                raise FormError(f"cannot read the form description at {text[at:at + 30]!r}")
            return
        at = match.end()
        kind = match.lastgroup
        yield kind, match.group(kind)


def _string(token):
    out = []
    for quoted, code in re.findall(r"'((?:[^']|'')*)'|#(\d+)", token):
        out.append(chr(int(code)) if code else quoted.replace("''", "'"))
    return "".join(out)


def parse(text):
    """The description as nested dicts: {"name", "class", "props": {name: value}, "children": [...]}."""
    tokens = list(_tokens(text))
    pos = 0

    def take(kind=None, value=None):
        nonlocal pos
        if pos >= len(tokens) or (kind and tokens[pos][0] != kind) or (value and tokens[pos][1] != value):
            raise FormError(f"the form description: expected {value or kind} at token {pos}")
        pos += 1
        return tokens[pos - 1][1]

    def value():
        kind, token = tokens[pos][0], take()
        if kind == "str":
            text = _string(token)
            while pos < len(tokens) and tokens[pos] == ("punct", "+"):
                take()
                text += _string(take("str"))
            return text
        if kind == "num":
            return int(token)
        if kind == "hex":
            return bytes.fromhex("".join(token[1:-1].split()))
        if kind == "set":
            return [m.strip() for m in token[1:-1].split(",") if m.strip()]
        return token

    def obj():
        take("name", "object")
        node = {"name": take("name"), "props": {}, "children": []}
        take("punct", ":")
        node["class"] = take("name")
        while True:
            if tokens[pos] == ("name", "end"):
                take()
                return node
            if tokens[pos] == ("name", "object"):
                node["children"].append(obj())
                continue
            name = take("name")
            take("punct", "=")
            node["props"][name] = value()

    return obj()


def _style(left, top, width=None, height=None):
    parts = [f"--sv-left: {left}px", f"--sv-top: {top}px"]
    if width is not None:
        parts += [f"--sv-width: {width}px", f"--sv-height: {height}px"]
    return "; ".join(parts) + ";"


def window_html(form_text, picture_text, picks):
    """The window's HTML, and the id of the button named `picks` (whose click asks for a file)."""
    form = parse(form_text)
    for name in form["props"]:
        if name not in IGNORED:
            raise FormError(f"form_html.py does not draw the form's property {name}")
    controls = []
    for child in form["children"]:
        if child["class"] == "TOpenDialog":
            continue
        if child["class"] not in CONTROLS:
            raise FormError(f"form_html.py does not draw a {child['class']} ({child['name']})")
        for name in child["props"]:
            if name not in IGNORED:
                raise FormError(f"form_html.py does not draw the property {name} of {child['name']}")
        child["id"] = f"sv-control-{len(controls) + 2}"
        controls.append(child)
    by_name = {c["name"]: c for c in controls}
    picked = by_name.get(picks)
    if not picked or picked["class"] != "TButton":
        raise FormError(f"the form has no button {picks}")

    def element(c):
        p, cls = c["props"], c["class"]
        tag, kind = CONTROLS[cls]
        fixed = cls in ("TEdit", "TButton") or not p.get("AutoSize", AUTO_SIZE[cls]) in (True, "True")
        style = _style(p.get("Left", 0), p.get("Top", 0), *((p.get("Width", 0), p.get("Height", 0)) if fixed else ()))
        attrs = f'id="{c["id"]}" class="sv-control sv-{kind}"'
        if cls == "TLabel" and "FocusControl" in p:
            attrs += f' for="{by_name[p["FocusControl"]]["id"]}"'
        if cls == "TEdit":
            attrs += ' type="text" spellcheck="false" autocomplete="off" autocapitalize="off" autocorrect="off"'
            if p.get("Text"):
                attrs += f' value="{html.escape(p["Text"])}"'
        elif cls == "TButton":
            attrs += ' type="button"'
        elif cls == "TImage":
            data = p.get("Picture.Data", b"")
            gif = data[1 + data[0]:] if data else b""
            attrs += f' alt="{html.escape(picture_text)}" draggable="false"'
            if gif:
                attrs += f' src="data:image/gif;base64,{base64.b64encode(gif).decode("ascii")}"'
        attrs += f' style="{style}"'
        if tag in ("input", "img"):
            return f"<{tag} {attrs}>"
        return f"<{tag} {attrs}>{html.escape(p.get('Caption', ''), quote=False)}</{tag}>"

    # The document's order, as library.js makes it: the boxes and buttons in tab order, the rest
    # as made, the pictures last, then each label moved to just before the box it names.
    tab = sorted((c for c in controls if c["class"] in ("TEdit", "TButton")), key=lambda c: c["props"].get("TabOrder", -1))
    order = tab + [c for c in controls if c not in tab]
    order = [c for c in order if c["class"] != "TImage"] + [c for c in order if c["class"] == "TImage"]
    for c in controls:
        target = c["props"].get("FocusControl")
        if c["class"] == "TLabel" and target:
            order.remove(c)
            order.insert(order.index(by_name[target]), c)
    caption = html.escape(form["props"].get("Caption", ""))
    client = f'--sv-client-width: {form["props"]["ClientWidth"]}px; --sv-client-height: {form["props"]["ClientHeight"]}px;'
    inner = "".join(element(c) for c in order)
    # The file input first: a click on the window may want it as soon as the window is drawn.
    return (f'<input type="file" id="sv-picker" hidden>'
            f'<div class="sv-desktop sv-placing"><div class="sv-frame"><section class="sv-window" role="region" '
            f'aria-labelledby="sv-title-1" aria-label="{caption}" aria-busy="true">'
            f'<div class="sv-title" id="sv-title-1">{caption}</div>'
            f'<div class="sv-client" id="sv-client-1" style="{client}">{inner}</div></section></div></div>'), picked["id"]
