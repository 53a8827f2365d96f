#!/usr/bin/env python3
"""Writes the fuzz corpus of the import readers into corpus/: ordinary workbooks and
CSV files as seeds, and the inputs of faults found before (kept so that they stay
fixed). Run it again after changing a seed; the files are small and committed."""
import os
import sys
import zipfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(here))
import workbooks  # noqa: E402

out = os.path.join(here, "corpus")
os.makedirs(out, exist_ok=True)


def path(name):
    return os.path.join(out, name)


def sheet(name, rows):
    workbooks.sheet(path(name), rows)


def stored_sheet(name, rows):
    """As sheet(), but the entries stored unpacked, so that byte mutations reach the XML."""
    sheet(name, rows)
    with zipfile.ZipFile(path(name)) as z:
        entries = [(i.filename, z.read(i)) for i in z.infolist()]
    with zipfile.ZipFile(path(name), "w", zipfile.ZIP_STORED) as z:
        for entry, data in entries:
            z.writestr(entry, data)


# Seeds: what users import.
workbooks.handmade(path("seed-handmade.xlsx"))
workbooks.class_workbook(path("seed-class.xlsx"), 45, 3, "计算机系/计算机2301班")
workbooks.numbers(path("seed-numbers.xlsx"))
workbooks.sheets(path("seed-sheets.xlsx"))
caps = ",".join(workbooks.CAPTIONS)
with open(path("seed-utf8.csv"), "w", encoding="utf-8-sig", newline="") as f:
    f.write(caps + "\r\n2023001,张三,男,2005-03-14,,,,\"320102200503140072\",,,,\"南京, 鼓楼\",,,,\"多\r\n行\"\r\n")
with open(path("seed-gb18030.csv"), "w", encoding="gb18030", newline="") as f:
    f.write(caps + "\n=\"0012\",李四,女,2005/3/14\n")
with open(path("seed-tabs.csv"), "w", encoding="utf-8", newline="") as f:
    f.write(caps.replace(",", "\t") + "\n2023002\t王五\t男\n")

# Faults found before.
far = "".join('<row r="%d"><c r="XFD%d"><v>1</v></c></row>' % (i, i) for i in range(1, 51))
sheet("fault-many-far-cells.xlsx", far)
sheet("fault-deep-nesting.xlsx", '<row r="1"><c r="A1"><v>1</v>' + "<x>" * 150 + "</x>" * 150 + "</c></row>")
with open(path("fault-many-empty-fields.csv"), "w", encoding="utf-8", newline="") as f:
    f.write("学号,姓名\n" + "," * 20000 + "\n")
sheet("fault-row-beyond-sheet.xlsx", '<row r="2147483647"><c><v>1</v></c></row><row><c><v>2</v></c></row>')
sheet("fault-row-number-wraps.xlsx", '<row r="3000000000"><c><v>1</v></c></row>')
sheet("fault-replacement-chars.xlsx",
      '<row r="1"><c t="inlineStr"><is><t>学号</t></is></c><c t="inlineStr"><is><t>姓名</t></is></c></row>'
      '<row r="2"><c t="inlineStr"><is><t>A\ufffd1</t></is></c><c t="inlineStr"><is><t>\ufffe张</t></is></c></row>')
with open(path("fault-undecodable.csv"), "wb") as f:
    f.write("学号,姓名\n".encode("utf-8") + b"2023\xff\xfe,\xc3\x28\n")
sheet("fault-long-fields.xlsx",
      '<row r="1"><c t="inlineStr"><is><t>学号</t></is></c><c t="inlineStr"><is><t>姓名</t></is></c>'
      '<c t="inlineStr"><is><t>备注</t></is></c></row>'
      '<row r="2"><c t="inlineStr"><is><t>' + "9" * 700 + '</t></is></c><c t="inlineStr"><is><t>长</t></is></c>'
      '<c t="inlineStr"><is><t>' + "备" * 33000 + "</t></is></c></row>")
sheet("fault-short-digits-as-number.xlsx",
      '<row r="1"><c t="inlineStr"><is><t>学号</t></is></c><c t="inlineStr"><is><t>姓名</t></is></c>'
      '<c t="inlineStr"><is><t>身份证号</t></is></c></row>'
      '<row r="2"><c><v>12</v></c><c t="inlineStr"><is><t>数</t></is></c><c><v>3.2010220050314E+17</v></c></row>')
# A damaged workbook: the sheet entry cut short inside the zip.
workbooks.sheets(path("fault-damaged.xlsx"))
with open(path("fault-damaged.xlsx"), "rb") as f:
    data = f.read()
with open(path("fault-damaged.xlsx"), "wb") as f:
    f.write(data[: len(data) * 2 // 3])
stored_sheet("seed-stored.xlsx",
             '<row r="1"><c t="inlineStr"><is><t>学号</t></is></c><c t="inlineStr"><is><t>姓名</t></is></c></row>'
             '<row r="2"><c t="inlineStr"><is><t>2023003</t></is></c><c t="inlineStr"><is><t>赵六</t></is></c></row>')
