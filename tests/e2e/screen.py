"""Where the main window's parts lie in a screenshot, and what they show.

The parts are found from what they look like, not from pixel positions written down: a tree's
rows lie on its white base, the viewer lies right of the pages tree, and the window's own colour is
what the menu bar shows beyond its last title.
"""

WHITE = (255, 255, 255)


def _longest_run(values, predicate):
    """(start, end) of the longest run of values that satisfy `predicate`; end is exclusive."""
    best = (0, 0)
    start = None
    for index, value in enumerate(list(values) + [None]):
        if value is not None and predicate(value):
            if start is None:
                start = index
        elif start is not None:
            if index - start > best[1] - best[0]:
                best = (start, index)
            start = None
    return best


def window_colour(image):
    """The palette's window colour: the menu bar's, right of its titles."""
    return image.pixel(image.width - 4, 6)


def white_area(image, x_range=None):
    """The white base of the tree that crosses the middle of `x_range` (the whole width by default):
    (x, y, width, height), rows and all."""
    left, right = x_range or (0, image.width)
    column = (left + right) // 2
    # Below its rows a tree is white from side to side.
    top, bottom = _longest_run((image.pixel(column, y) for y in range(image.height)), lambda c: c == WHITE)
    row = (top + bottom) // 2
    start, end = _longest_run((image.pixel(x, row) for x in range(left, right)), lambda c: c == WHITE)
    # Its rows reach up to the header, and no text reaches its right end: only a selected row's
    # colour lies between the white there and the header's or frame's grey.
    probe = left + end - 3
    base = lambda y: not (is_grey(image.pixel(probe, y)) and image.pixel(probe, y) != WHITE)
    while top > 0 and base(top - 1):
        top -= 1
    while bottom < image.height and base(bottom):
        bottom += 1
    return left + start, top, end - start, bottom - top


def sidebar_area(image):
    """The pages tree of the "Takeoff" tab: the white base at the window's left."""
    return white_area(image, (0, image.width // 4))


def shows_takeoff_tab(image):
    """Whether the "Takeoff" tab is drawn: a narrow white pages tree, not the wide Bids tree (which a
    screenshot taken just after the switch may still show)."""
    x, _, width, height = sidebar_area(image)
    return x + width < image.width // 4 - 20 and height > image.height // 2


def viewer_area(image, margin=12):
    """The 3D viewer: right of the pages tree, over the tree's height, inside the viewer's frame."""
    x, y, width, height = sidebar_area(image)
    left = x + width + margin + 15
    return left, y + margin, image.width - left - 2 * margin, height - 2 * margin


def selected_rows(image, area):
    """(top, bottom) of each band of selected rows of a tree: rows whose right end, where no text
    reaches, has the strong colour of a selection (the pale one of the row under the mouse is not)."""
    x, y, width, height = area
    probe = x + width - 6
    rows = []
    start = None
    for row in range(y, y + height + 1):
        coloured = row < y + height and not is_grey(image.pixel(probe, row), 60)
        if coloured and start is None:
            start = row
        elif not coloured and start is not None:
            rows.append((start, row))
            start = None
    return rows


def is_grey(colour, tolerance=6):
    return max(colour) - min(colour) <= tolerance


def shaded_like(colour, base, tolerance=0.12):
    """Whether `colour` is `base` under some light: the same ratios between the channels, and
    bright enough for the ratios to say something."""
    if max(colour) < 40:
        return False
    strongest = max(range(3), key=lambda i: base[i])
    scale = colour[strongest] / base[strongest]
    return all(abs(colour[i] - base[i] * scale) <= tolerance * colour[strongest] for i in range(3))


def buttons_on_the_right(image, inset=22):
    """(top, bottom) of each push button stacked at a dialog's right side, top to bottom: the rows
    where a column near the buttons' right ends, which no label reaches, crosses their borders."""
    x = image.width - inset
    border = [max(image.pixel(x, y)) < 215 for y in range(image.height)]
    edges = [y for y in range(image.height) if border[y] and (y == 0 or not border[y - 1])]
    return list(zip(edges[0::2], edges[1::2]))

