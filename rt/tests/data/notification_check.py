#!/usr/bin/env python3
"""Reads a gap and side-wear notification (or its counterfoil) with Python's
HTML parser and prints the number of table rows, the cell counts those rows
have, the number of level-3 headings and whether the page ends closed."""
import sys
from html.parser import HTMLParser


class NotificationReader(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows = []
        self.headings = 0
        self.closed = 0

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.rows.append(0)
        elif tag == "td" and self.rows:
            self.rows[-1] += 1
        elif tag == "h3":
            self.headings += 1

    def handle_endtag(self, tag):
        if tag == "html":
            self.closed += 1


def main():
    with open(sys.argv[1], "rb") as f:
        text = f.read().decode("utf-8-sig")
    reader = NotificationReader()
    reader.feed(text)
    reader.close()
    cells = ",".join(str(n) for n in sorted(set(reader.rows)))
    print(f"rows={len(reader.rows)} cells={cells} headings={reader.headings} closed={reader.closed}")


if __name__ == "__main__":
    main()
