"""Reads an a-priori report with html.parser and prints what it finds:
"rows ANCHOR N" for the body rows of each anchored section, "link NAME" for
every in-page link outside the section headings, "anchor NAME" for every
anchor."""
import sys
from html.parser import HTMLParser


class ReportReader(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows = {}
        self.links = []
        self.anchors = []
        self.section = None
        self.in_heading = False
        self.in_head = False

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "h4":
            self.in_heading = True
            self.section = None
        elif tag == "a":
            if "name" in attrs:
                self.anchors.append(attrs["name"])
                if self.in_heading:
                    self.section = attrs["name"]
                    self.rows.setdefault(self.section, 0)
            href = attrs.get("href", "")
            if href.startswith("#") and not self.in_heading:
                self.links.append(href[1:])
        elif tag == "thead":
            self.in_head = True
        elif tag == "tbody":
            self.in_head = False
        elif tag == "tr" and self.section is not None and not self.in_head:
            self.rows[self.section] += 1

    def handle_endtag(self, tag):
        if tag == "h4":
            self.in_heading = False
        elif tag == "thead":
            self.in_head = False


def main():
    with open(sys.argv[1], encoding="utf-8-sig", newline="") as page:
        text = page.read()
    reader = ReportReader()
    reader.feed(text)
    reader.close()
    for name, count in reader.rows.items():
        print("rows", name, count)
    for name in reader.links:
        print("link", name)
    for name in reader.anchors:
        print("anchor", name)


if __name__ == "__main__":
    main()
