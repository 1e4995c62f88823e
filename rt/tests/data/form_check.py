#!/usr/bin/env python3
"""Reads a restriction form with Python's HTML parser: prints the number of
table rows, whether every row spans ten columns, and in how many rows the
left half (the notification) reads the same as the right half (the tear-off
counterfoil)."""
import sys
from html.parser import HTMLParser


class FormReader(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows = []
        self.cell = None

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.rows.append([])
        elif tag == "td" and self.rows:
            span = int(dict(attrs).get("colspan") or 1)
            self.cell = [span, ""]
            self.rows[-1].append(self.cell)

    def handle_endtag(self, tag):
        if tag == "td":
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell[1] += data


def halves(row):
    left, right, used = [], [], 0
    for span, text in row:
        (left if used < 5 else right).append(text)
        used += span
    return used, left, right


def main():
    with open(sys.argv[1], "rb") as f:
        text = f.read().decode("utf-8-sig")
    reader = FormReader()
    reader.feed(text)
    reader.close()
    spans = all(halves(row)[0] == 10 for row in reader.rows)
    same = sum(1 for row in reader.rows if halves(row)[1] == halves(row)[2])
    print(f"rows={len(reader.rows)} spans10={spans} same={same}")


if __name__ == "__main__":
    main()
