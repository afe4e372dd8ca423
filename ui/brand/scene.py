"""Drawing pieces of the brand artwork: the camera-and-parcel figure and the
packing-table scene, as SVG fragments in the brand palette."""

ORANGE = "#FF6A00"
ORANGE_STRONG = "#C94F00"
ORANGE_SOFT = "#FFF1E8"
TINT = "#FFF8F3"
INK = "#171B22"
INK_SOFT = "#3E4652"
MUTED = "#68717D"
GREEN = "#12B76A"
RED = "#EF4444"
FONT = "DejaVu Sans, sans-serif"


def figure(outline=None, detail=True):
    """The camera with a parcel, on a 64 x 64 grid."""
    stroke = f' stroke="{outline}" stroke-width="2.4"' if outline else ""
    parts = [
        f'<rect x="22" y="8" width="20" height="9" rx="3" fill="{ORANGE}"{stroke}/>',
        f'<rect x="5" y="13" width="54" height="40" rx="11" fill="{ORANGE}"{stroke}/>',
        f'<circle cx="32" cy="30" r="13" fill="{TINT}"/>',
        f'<circle cx="32" cy="30" r="7.5" fill="{INK}"/>',
        f'<circle cx="29.5" cy="27.5" r="2" fill="{TINT}"/>',
    ]
    if detail:
        parts += [
            f'<circle cx="32" cy="30" r="10.2" fill="none" stroke="{ORANGE}" stroke-width="1" opacity=".45"/>',
            f'<circle cx="50" cy="20.5" r="2.6" fill="{RED}" stroke="{TINT}" stroke-width="1"/>',
            f'<rect x="10" y="18" width="7" height="3" rx="1.5" fill="{TINT}" opacity=".8"/>',
        ]
    parts += [
        '<path d="M19 44l13-5 13 5v12l-13 5-13-5z" fill="#ffffff"/>',
        f'<path d="M32 49v12l13-5V44z" fill="{ORANGE_STRONG}"/>',
        f'<path d="M19 44l13 5 13-5" fill="none" stroke="{ORANGE_STRONG}" stroke-width="1.6" stroke-linejoin="round"/>',
    ]
    if detail:
        parts.append(f'<path d="M25.5 41.5l13 5v4" fill="none" stroke="{ORANGE}" stroke-width="1.8" stroke-linecap="round"/>')
    return "".join(parts)


def barcode(x, y, w, h, color=INK):
    bars = [2, 1, 3, 1, 1, 2, 1, 3, 2, 1, 1, 3, 1, 2, 2, 1, 3, 1, 1, 2, 1, 1, 3, 2]
    unit = w / (sum(bars) + len(bars) * 0.9)
    out, at = [], x
    for i, b in enumerate(bars):
        if i % 2 == 0:
            out.append(f'<rect x="{at:.1f}" y="{y}" width="{b * unit:.1f}" height="{h}" fill="{color}"/>')
        at += b * unit + unit * 0.9
    return "".join(out)


def scene():
    """The packing table, drawn in a 1536 x 1024 box, background left clear."""
    return f"""
<defs>
  <linearGradient id="box-front" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#E9A86A"/><stop offset="1" stop-color="#D98C45"/>
  </linearGradient>
  <linearGradient id="screen" x1="0" y1="0" x2="1" y2="1">
    <stop offset="0" stop-color="#2A313D"/><stop offset="1" stop-color="#12161C"/>
  </linearGradient>
  <radialGradient id="floor" cx=".5" cy=".5" r=".5">
    <stop offset="0" stop-color="#C94F00" stop-opacity=".22"/><stop offset="1" stop-color="#C94F00" stop-opacity="0"/>
  </radialGradient>
</defs>
<ellipse cx="768" cy="905" rx="640" ry="70" fill="url(#floor)"/>
<!-- table -->
<rect x="250" y="690" width="1036" height="46" rx="16" fill="#F4DCC4"/>
<rect x="250" y="722" width="1036" height="26" rx="10" fill="#E3BF9C"/>
<rect x="320" y="748" width="34" height="150" rx="10" fill="{INK_SOFT}"/>
<rect x="1182" y="748" width="34" height="150" rx="10" fill="{INK_SOFT}"/>
<rect x="300" y="884" width="74" height="16" rx="8" fill="{INK}"/>
<rect x="1162" y="884" width="74" height="16" rx="8" fill="{INK}"/>
<!-- monitor -->
<rect x="300" y="372" width="360" height="244" rx="22" fill="url(#screen)"/>
<rect x="318" y="390" width="324" height="190" rx="12" fill="#343C49"/>
<rect x="318" y="390" width="324" height="190" rx="12" fill="{ORANGE}" opacity=".12"/>
<path d="M392 560l64-70 46 46 32-28 76 52z" fill="#4A5362"/>
<circle cx="560" cy="444" r="20" fill="#4A5362"/>
<rect x="332" y="404" width="78" height="24" rx="6" fill="#14161A" opacity=".75"/>
<circle cx="346" cy="416" r="6" fill="{RED}"/>
<text x="358" y="422" font-family="{FONT}" font-weight="700" font-size="15" fill="#fff">REC</text>
<rect x="514" y="404" width="114" height="24" rx="6" fill="#14161A" opacity=".75"/>
<text x="522" y="422" font-family="{FONT}" font-weight="700" font-size="15" fill="#FFB877">SPX0426</text>
<rect x="332" y="544" width="170" height="22" rx="6" fill="#14161A" opacity=".75"/>
<text x="342" y="561" font-family="{FONT}" font-weight="700" font-size="14" fill="#fff">09:41:07 · BÀN 01</text>
<rect x="462" y="616" width="36" height="56" fill="{INK_SOFT}"/>
<rect x="404" y="664" width="152" height="26" rx="10" fill="{INK}"/>
<!-- stand and camera arm -->
<rect x="1130" y="250" width="26" height="442" rx="12" fill="{INK_SOFT}"/>
<rect x="1094" y="672" width="98" height="22" rx="11" fill="{INK}"/>
<path d="M1143 262 C1080 210, 960 200, 884 236" fill="none" stroke="{INK_SOFT}" stroke-width="22" stroke-linecap="round"/>
<g transform="translate(760 170) scale(3.6) rotate(8 32 32)">{figure()}</g>
<!-- view cone -->
<path d="M842 420 L700 668 L1010 668 Z" fill="{ORANGE}" opacity=".10"/>
<!-- parcel -->
<path d="M664 520 L856 476 L1036 520 L1036 690 L664 690 Z" fill="url(#box-front)"/>
<path d="M856 476 L1036 520 L1036 690 L856 690 Z" fill="#C97A36"/>
<path d="M664 520 L856 476 L856 690 L664 690 Z" fill="url(#box-front)"/>
<path d="M664 520 L604 454 L790 420 L856 476 Z" fill="#F1B77E"/>
<path d="M1036 520 L1104 462 L936 424 L856 476 Z" fill="#DE9754"/>
<rect x="720" y="434" width="70" height="96" rx="10" fill="#4F7CF0" transform="rotate(-10 755 482)"/>
<rect x="806" y="430" width="84" height="70" rx="12" fill="{GREEN}" transform="rotate(8 848 465)"/>
<rect x="892" y="446" width="60" height="84" rx="9" fill="#FFD166" transform="rotate(14 922 488)"/>
<path d="M664 520 L856 476 L1036 520" fill="none" stroke="#B96A28" stroke-width="5" stroke-linejoin="round"/>
<!-- shipping label -->
<g transform="rotate(-4 720 610)">
  <rect x="690" y="560" width="146" height="104" rx="10" fill="#fff"/>
  <rect x="704" y="574" width="72" height="10" rx="5" fill="{ORANGE}"/>
  <rect x="704" y="592" width="110" height="7" rx="3.5" fill="#D5DAE1"/>
  {barcode(704, 610, 118, 40)}
</g>
<!-- check badge -->
<circle cx="1188" cy="470" r="56" fill="{GREEN}"/>
<circle cx="1188" cy="470" r="56" fill="none" stroke="#fff" stroke-width="8"/>
<path d="M1162 470 l18 18 l34 -36" fill="none" stroke="#fff" stroke-width="14" stroke-linecap="round" stroke-linejoin="round"/>
<!-- sparkles -->
<path d="M300 250 l10 24 24 10 -24 10 -10 24 -10 -24 -24 -10 24 -10z" fill="{ORANGE}" opacity=".8"/>
<path d="M1330 330 l7 16 16 7 -16 7 -7 16 -7 -16 -16 -7 16 -7z" fill="{ORANGE_STRONG}" opacity=".7"/>
<circle cx="1290" cy="640" r="10" fill="{ORANGE}" opacity=".5"/>
<circle cx="238" cy="560" r="8" fill="{ORANGE_STRONG}" opacity=".45"/>
"""


def wordmark(x, y, size, anchor="start", light=False):
    ink = "#ffffff" if light else INK
    return (f'<text x="{x}" y="{y}" font-family="{FONT}" font-weight="700" font-size="{size}" '
            f'letter-spacing="{size * 0.02:.1f}" text-anchor="{anchor}" fill="{ink}">Lume'
            f'<tspan fill="{ORANGE}">tra</tspan></text>')


def text(x, y, size, content, color=INK, weight=400, anchor="start", spacing=0):
    return (f'<text x="{x}" y="{y}" font-family="{FONT}" font-weight="{weight}" font-size="{size}" '
            f'fill="{color}" text-anchor="{anchor}" letter-spacing="{spacing}">{content}</text>')


def chip(x, y, label, size=26, fill="#ffffff", color=INK_SOFT):
    width = len(label) * size * 0.66 + size * 1.6
    return (f'<rect x="{x}" y="{y}" width="{width:.0f}" height="{size * 2:.0f}" rx="{size}" fill="{fill}" '
            f'stroke="{ORANGE}" stroke-opacity=".25" stroke-width="2"/>'
            + text(x + size * 0.8, y + size * 1.36, size, label, color, 600)), width
