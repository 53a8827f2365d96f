#!/usr/bin/python3
"""Workbooks and CSV files for the student import tests and benchmark, written by
openpyxl (what users' tools write) or, where openpyxl cannot write a form (inline
strings, cached formula results, phonetic runs), by hand as raw workbook XML.

    workbooks.py cells OUT          cells of every kind, 1900 date system
    workbooks.py cells1904 OUT      the same in the 1904 date system
    workbooks.py handmade OUT       inline strings, cached formula values, phonetic runs, escapes
    workbooks.py class OUT ROWS BAD students of one class; BAD of them faulty (0..3)
    workbooks.py numbers OUT        学号 and 身份证号 stored as numbers
    workbooks.py bomb OUT BYTES     a zip whose one entry expands to BYTES bytes
    workbooks.py lying OUT          a zip whose entry states a smaller size than it expands to
    workbooks.py sheets OUT         two sheets, the second holding the students
    workbooks.py titled OUT         a merged title above the header, a hidden row, merged cells, a long memo
    workbooks.py sheet OUT XML      one sheet whose <sheetData> holds XML, written by hand
    workbooks.py read PATH          prints every cell of the first sheet as row|col|type|value|number_format
"""
import datetime
import sys
import zipfile

import openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904

CAPTIONS = ["学号", "姓名", "性别", "出生日期", "政治面貌", "籍贯", "民族", "身份证号", "宿舍号",
            "宿舍电话", "移动电话", "家庭地址", "邮政编码", "家庭电话", "担任职务", "备注"]
WEIGHTS = [7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2]


def id_card(birth, serial):
    body = "320102" + birth.strftime("%Y%m%d") + "%03d" % (serial % 1000)
    return body + "10X98765432"[sum(int(c) * w for c, w in zip(body, WEIGHTS)) % 11]


def cells(out, epoch1904=False):
    wb = openpyxl.Workbook()
    if epoch1904:
        wb.epoch = CALENDAR_MAC_1904
    ws = wb.active
    ws.title = "数据"
    ws["A1"] = "text"
    ws["B1"] = "  spaced  "
    ws["A2"] = 42
    ws["B2"] = 3.25
    ws["C2"] = 320102199001011234          # a Python int: every digit is written
    ws["D2"] = 3.2010219900101e17          # a float: digits beyond 15 are gone
    ws["A3"] = True
    ws["B3"] = False
    ws["A4"] = datetime.datetime(2005, 3, 14)
    ws["B4"] = datetime.date(1900, 1, 1)
    ws["C4"] = datetime.date(1900, 3, 1)
    ws["A5"] = "=1+1"                      # a formula without a cached value
    ws["C6"] = "after gaps"                # A6, B6 missing
    ws["A8"] = "row 8"                     # row 7 missing
    ws["A9"] = "x" * 10000
    ws["A10"] = "tab\there"
    wb.save(out)


def handmade(out):
    files = {
        "[Content_Types].xml": '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                               '<Default Extension="xml" ContentType="application/xml"/></Types>',
        "_rels/.rels": '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                       '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>',
        "xl/workbook.xml": '<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
                           'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><workbookPr date1904="1"/>'
                           '<sheets><sheet name="S" sheetId="1" r:id="rId7"/></sheets></workbook>',
        "xl/_rels/workbook.xml.rels": '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                                      '<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/other.xml"/>'
                                      '<Relationship Id="rId8" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="strings.xml"/>'
                                      '<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>',
        "xl/strings.xml": '<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
                          '<si><t>plain</t></si>'
                          '<si><r><t>rich </t></r><r><rPr><b/></rPr><t>text</t></r><rPh sb="0" eb="1"><t>ルビ</t></rPh></si>'
                          '<si><t>line_x000D_break</t></si></sst>',
        "xl/styles.xml": '<?xml version="1.0"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
                         '<numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;"/></numFmts>'
                         '<cellXfs count="3"><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="49"/></cellXfs></styleSheet>',
        "xl/worksheets/other.xml": '<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
                                   '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c></row>'
                                   '<row r="2"><c r="A2" t="inlineStr"><is><t>inline</t></is></c><c r="B2" t="str"><f>A2&amp;"!"</f><v>inline!</v></c>'
                                   '<c r="C2"><f>1+1</f><v>2</v></c><c r="D2" t="e"><f>1/0</f><v>#DIV/0!</v></c></row>'
                                   '<row><c t="b"><v>1</v></c><c s="1"><v>0</v></c><c r="D3" t="d"><v>2005-03-14T00:00:00</v></c></row>'
                                   '<row r="5"><c r="B5" s="2"/></row>'
                                   '</sheetData></worksheet>',
    }
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in files.items():
            z.writestr(name, text)


def sheet(out, data):
    files = {
        "[Content_Types].xml": '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                               '<Default Extension="xml" ContentType="application/xml"/></Types>',
        "xl/workbook.xml": '<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
                           '<sheets><sheet name="S" sheetId="1"/></sheets></workbook>',
        "xl/worksheets/sheet1.xml": '<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
                                    '<sheetData>' + data + '</sheetData></worksheet>',
    }
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in files.items():
            z.writestr(name, text)


def student(i, klass=None):
    birth = datetime.date(2005, 1, 1) + datetime.timedelta(days=i % 700)
    row = ["2023%06d" % i, "学生%d" % i, "男" if i % 2 else "女", birth, "共青团员", "江苏南京", "汉族",
           id_card(birth, i), "7-%03d" % (i % 500), "025-8888%04d" % (i % 10000), "138%08d" % i,
           "江苏省南京市鼓楼区中山路 %d 号" % i, "210000", "025-6666", "", ""]
    return row + ([klass] if klass else [])


def class_workbook(out, rows, bad, with_class=None):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "新生"
    ws.append(CAPTIONS + (["班级"] if with_class else []))
    for i in range(1, rows + 1):
        ws.append(student(i, with_class))
    for c in range(1, len(CAPTIONS) + 1):
        ws.cell(row=1, column=c).number_format = "@"
    # The faulty rows: a sex that is neither, a number used twice, a wrong check character.
    if bad >= 1:
        ws.cell(row=6, column=3).value = "男性"
    if bad >= 2:
        ws.cell(row=21, column=1).value = ws.cell(row=11, column=1).value
    if bad >= 3:
        good = ws.cell(row=41, column=8).value
        ws.cell(row=41, column=8).value = good[:17] + ("0" if good[17] != "0" else "1")
    for r in range(2, rows + 2):
        ws.cell(row=r, column=4).number_format = "yyyy-mm-dd"
    wb.save(out)


def numbers(out):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.append(CAPTIONS)
    birth = datetime.date(2005, 3, 14)
    card = id_card(birth, 7)
    ws.append([2023000001, "数字学号", "男", birth, "", "", "", int(card) if card[-1] != "X" else card] + [""] * 8)
    ws.append(["007", "带零学号", "女", "2005/3/14", "", "", "", card, "", "", 13800138000, "", 210000, "", "", ""])
    ws.append([2023000003, "丢了位数", "男", "2005年3月14日", "", "", "", float(card[:17] + "0")] + [""] * 8)
    wb.save(out)


def sheets(out):
    wb = openpyxl.Workbook()
    wb.active.title = "说明"
    wb.active["A1"] = "请看第二张表"
    ws = wb.create_sheet("学生")
    ws.append(CAPTIONS)
    ws.append(student(1))
    ws.append(student(2))
    wb.save(out)


def titled(out):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.append(["计算机系 2023 级新生名单"])
    ws.merge_cells(start_row=1, start_column=1, end_row=1, end_column=len(CAPTIONS))
    ws.append(CAPTIONS)
    for i in range(1, 5):
        ws.append(student(i))
    ws.row_dimensions[4].hidden = True                 # a hidden student is a student
    ws.cell(row=5, column=16).value = "备" * 10000      # a very long memo
    ws.merge_cells("E6:G6")                            # 政治面貌 to 民族 merged: the first holds the value
    wb.save(out)


def bomb(out, size):
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", "<Types/>")
        with z.open("xl/workbook.xml", "w") as f:
            chunk = b"\0" * (1 << 20)
            left = size
            while left > 0:
                f.write(chunk[: min(left, len(chunk))])
                left -= len(chunk)


def lying(out):
    bomb(out, 4 << 20)
    data = bytearray(open(out, "rb").read())
    # The stated uncompressed size of xl/workbook.xml, in its local header and in the
    # central directory, made 1 000 bytes.
    name = b"xl/workbook.xml"
    for sig, offset in ((b"PK\x03\x04", 22), (b"PK\x01\x02", 24)):
        at = 0
        while True:
            at = data.find(sig, at)
            if at < 0:
                break
            name_at = at + (30 if sig == b"PK\x03\x04" else 46)
            if data[name_at:name_at + len(name)] == name:
                data[at + offset:at + offset + 4] = (1000).to_bytes(4, "little")
            at += 4
    open(out, "wb").write(bytes(data))


def read(path):
    wb = openpyxl.load_workbook(path)
    ws = wb.worksheets[0]
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None:
                print("%d|%d|%s|%s|%s" % (c.row, c.column, type(c.value).__name__, c.value, c.number_format))


if __name__ == "__main__":
    what, out = sys.argv[1], sys.argv[2]
    if what == "cells":
        cells(out)
    elif what == "cells1904":
        cells(out, True)
    elif what == "handmade":
        handmade(out)
    elif what == "class":
        class_workbook(out, int(sys.argv[3]), int(sys.argv[4]), sys.argv[5] if len(sys.argv) > 5 else None)
    elif what == "numbers":
        numbers(out)
    elif what == "sheets":
        sheets(out)
    elif what == "titled":
        titled(out)
    elif what == "bomb":
        bomb(out, int(sys.argv[3]))
    elif what == "lying":
        lying(out)
    elif what == "sheet":
        sheet(out, sys.argv[3])
    elif what == "read":
        read(out)
    else:
        sys.exit("unknown: " + what)
