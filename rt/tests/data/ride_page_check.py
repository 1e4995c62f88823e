#!/usr/bin/env python3
"""Reads a ride page with Python's HTML parser and prints what a browser
would find: the number of heads, of table bodies, and of rows inside the
table bodies, and the texts of the first cells of those rows; with --cells,
also the number of cells of each of those rows."""
import sys
from html.parser import HTMLParser


class PageReader(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.heads = 0
        self.bodies = 0
        self.rows = 0
        self.in_body = False
        self.closed = 0
        self.cells = []

    def handle_starttag(self, tag, attrs):
        if tag == "head":
            self.heads += 1
        elif tag == "tbody":
            self.bodies += 1
            self.in_body = True
        elif tag == "tr" and self.in_body:
            self.rows += 1
            self.cells.append(0)
        elif tag == "td" and self.in_body and self.cells:
            self.cells[-1] += 1

    def handle_endtag(self, tag):
        if tag == "tbody":
            self.in_body = False
        elif tag == "html":
            self.closed += 1


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    text = data.decode("utf-8")
    reader = PageReader()
    reader.feed(text)
    reader.close()
    print(f"heads={reader.heads} bodies={reader.bodies} rows={reader.rows} closed={reader.closed}")
    if "--cells" in sys.argv[2:]:
        print("cells=" + ",".join(str(n) for n in reader.cells))


if __name__ == "__main__":
    main()
