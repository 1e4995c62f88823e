"""Reads a workbook back the way a spreadsheet user would get it.

Checks the zip container's integrity first, then opens the workbook with
openpyxl and prints:
  ZIP ok                       (or ZIP bad <first bad member>)
  SHEETS <count> <first title>
  <row> <col> <n|s> <value>    one line per cell of the first sheet, tab
                               separated, rows and columns from 0; numbers
                               printed with 15 significant digits.
"""
import sys
import zipfile

import openpyxl

path = sys.argv[1]
with zipfile.ZipFile(path) as z:
    bad = z.testzip()
print("ZIP\t" + ("ok" if bad is None else "bad " + bad))
book = openpyxl.load_workbook(path)
sheet = book.worksheets[0]
print("SHEETS\t%d\t%s" % (len(book.worksheets), sheet.title))
for row in sheet.iter_rows():
    for cell in row:
        if cell.value is None:
            continue
        if isinstance(cell.value, str):
            kind, text = "s", cell.value
        else:
            kind, text = "n", "%.15g" % cell.value
        print("%d\t%d\t%s\t%s" % (cell.row - 1, cell.column - 1, kind, text))
