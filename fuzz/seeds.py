#!/usr/bin/env python3
"""Writes the seed corpora of testdata/fuzz/ (one folder per fuzz target):
small valid inputs of each parser, and the inputs that once found a fault,
kept as regression inputs (names starting with "regress-").

Usage: fuzz/seeds.py <version block>  (run from the repository root; the
version block is the raw ".vxversion" section of a program we built, e.g.
objcopy -O binary --only-section=.vxversion build/test/foundation/vx_foundation_tests block.bin).
It needs gcc and objcopy for the ELF seed of the version-block reader.
"""
import os
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

ROOT = "testdata/fuzz"


def put(target, name, data):
    os.makedirs(os.path.join(ROOT, target), exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(ROOT, target, name), "wb") as f:
        f.write(data)


def raw_zip(entries):
    """Stored entries with exactly these raw names (duplicates allowed)."""
    out, directory = b"", b""
    for name, data in entries:
        crc = zlib.crc32(data)
        common = struct.pack("<HHHHHIIIHH", 20, 0x0800, 0, 0, 0x21, crc, len(data), len(data), len(name), 0)
        offset = len(out)
        out += struct.pack("<I", 0x04034B50) + common + name + data
        directory += struct.pack("<IH", 0x02014B50, 20) + common + struct.pack("<HHHII", 0, 0, 0, 0, offset) + name
    return out + directory + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries),
                                         len(directory), len(out), 0)


def bson_document(elements):
    body = b"".join(elements) + b"\0"
    return struct.pack("<i", len(body) + 4) + body


def bson_string(text):
    data = text.encode("utf-8") + b"\0"
    return struct.pack("<i", len(data)) + data


def main():
    # Configuration export files and packages: a package with description
    # and nested nodes, the oldest format with UTF-8 bytes as 8-bit
    # characters, a filtered export, a file of another kind.
    put("package_details", "package.xml",
        '<?xml version="1.0" encoding="UTF-8"?><v4Document FormatVersion="1.5" Type="Package" PackageName="Demo" '
        'PackageVersion="1.2.3.4" PackageDate="2024-01-02 03:04:05" PackageId="0123456789ABCDEF0123456789ABCDEF" '
        'Hash="00000000000000000000000000000000" ReleaseRequired="5.2.0.0"><Info Contains="MarkDown">a\nb</Info>'
        '<Content RootNode="/pkg"><Property Name="a" DataType="UCS4STR">1</Property><Node Name="x%2Fy">'
        '<Property Name="bin" DataType="BINARY" Compressed="true">eJwLSUzPSc1RSM7PLShKLS4GABmNBGQ=</Property>'
        '<Node Name="deep"/></Node></Content><Content RootNode="/two"/></v4Document>')
    put("package_details", "format-1.2.xml",
        '<v4Document FormatVersion="1.2" Type="Default"><Content RootNode="/old">'
        '<Property Name="Gr\u00c3\u00b6\u00c3\u0178e" DataType="DATE">000B4645h02932E00h</Property>'
        '</Content></v4Document>')
    put("package_details", "filtered.xml",
        '<v4Document FormatVersion="1.4" Type="Default"><Content RootNode="/" Complete="false">'
        '<Node Name="" Complete="false"><Property/></Node></Content></v4Document>')
    put("package_details", "other-root.xml", '<vxConfig><Node>x</Node></vxConfig>')
    # JSON and binary BSON.
    put("json", "object.json", '{"a":1,"b":[true,null,2.5,"x\\u00e4\\n"],"c":{"d":-3,"e":1e300},"f":"\\ud83d\\ude00"}')
    put("json", "array.json", "[1, -2147483649, 9223372036854775807, 0.1, \"\", {}]")
    put("json", "nested.json", "[" * 64 + "]" * 64)
    put("json", "broken.json", '{"a": [1, 2,')
    # The JSON tree model of the data layer: its own rules (members without
    # commas, a lone minus, unescaped control characters), UTF-8 sequences,
    # a byte-order mark and the nesting limit.
    put("json_model", "object.json", '{"a":1 "b":[true,false,null,-0.5e+3,"x\\u00e4\\/"] "a":{}}')
    put("json_model", "rules.json", '[-, -.5,"tab\there",[],{}]')
    put("json_model", "utf8.json", b'\xef\xbb\xbf{"\xc3\xa9":"\xf0\x9f\x98\x80\xe2\x82\xac"}')
    put("json_model", "nested.json", "[" * 512 + "]" * 512)
    put("json_model", "broken.json", b'{"a":"\xc3A", "b":[1,')
    inner = bson_document([b"\x10n\0" + struct.pack("<i", 7)])
    put("bson", "types.bson", bson_document([
        b"\x01d\0" + struct.pack("<d", 2.5),
        b"\x02s\0" + bson_string("text \u00e4"),
        b"\x03doc\0" + inner,
        b"\x04arr\0" + bson_document([b"\x100\0" + struct.pack("<i", 1), b"\x081\0\x01"]),
        b"\x05bin\0" + struct.pack("<i", 3) + b"\x00abc",
        b"\x07oid\0" + bytes(range(12)),
        b"\x08t\0\x01",
        b"\x09when\0" + struct.pack("<q", 1700000000000),
        b"\x0Anull\0",
        b"\x10i\0" + struct.pack("<i", -5),
        b"\x11ts\0" + struct.pack("<Q", 5 << 32 | 7),
        b"\x12big\0" + struct.pack("<q", -(1 << 62)),
    ]))
    put("bson", "empty.bson", bson_document([]))

    # Registry hives: one of every value form, and the damaged ones that
    # fuzzing found (numbers out of range were once converted unchecked).
    def hive(version, values):
        return ('{"format":"vxkesp-registry","version":%s,"hive":"HKEY_CURRENT_USER","root":'
                '{"values":[%s],"keys":[{"name":"Sub","values":[]}]}}' % (version, values))
    put("registry_hive", "every-type.json", hive("1", ",".join([
        '{"name":"","type":"REG_SZ","data":"default"}',
        '{"name":"e","type":"REG_EXPAND_SZ","data":"%TEMP%"}',
        '{"name":"d","type":"REG_DWORD","data":4294967295}',
        '{"name":"q","type":"REG_QWORD","data":18446744073709551615}',
        '{"name":"m","type":"REG_MULTI_SZ","data":["a","b"]}',
        '{"name":"b","type":"REG_BINARY","hex":"00ff"}',
        '{"name":"o","type":11,"hex":"0102"}'])))
    put("registry_hive", "regress-version-11e300.json", hive("11e300", ""))
    put("registry_hive", "regress-qword-above-2-64.json",
        hive("1", '{"name":"q","type":"REG_QWORD","data":18446745073709551615}'))
    put("registry_hive", "regress-dword-2-32.json", hive("1", '{"name":"d","type":"REG_DWORD","data":4294967296}'))
    put("registry_hive", "regress-type-above-2-32.json", hive("1", '{"name":"t","type":4294967300,"hex":"00"}'))

    # Version blocks: the block itself and an ELF object carrying it.
    with open(sys.argv[1], "rb") as f:
        block = f.read()
    put("version_block", "block.bin", block)
    with tempfile.TemporaryDirectory() as temp:
        source, obj = os.path.join(temp, "e.c"), os.path.join(temp, "e.o")
        with open(source, "w") as f:
            f.write("int x;\n")
        subprocess.run(["gcc", "-c", "-Os", "-o", obj, source], check=True)
        subprocess.run(["objcopy", "--add-section", ".vxversion=" + sys.argv[1], obj], check=True)
        subprocess.run(["strip", "--strip-unneeded", "--keep-section=.vxversion", obj], check=True)
        with open(obj, "rb") as f:
            put("version_block", "elf-object.o", f.read())

    # Engine plug-ins: a small shared object with exports of every kind
    # (default, protected, weak, hidden), stripped of its static symbols.
    with tempfile.TemporaryDirectory() as temp:
        source, lib = os.path.join(temp, "p.c"), os.path.join(temp, "p.so")
        with open(source, "w") as f:
            f.write("int vxConvert(int c) { return c; }\n"
                    "__attribute__((visibility(\"protected\"))) int vxExport(int c) { return c; }\n"
                    "__attribute__((weak)) int vxSTDCALLSupport;\n"
                    "__attribute__((visibility(\"hidden\"))) int hidden(int c) { return c; }\n")
        subprocess.run(["gcc", "-shared", "-fPIC", "-Os", "-nostdlib", "-Wl,-z,noseparate-code",
                        "-Wl,-z,max-page-size=4096", "-o", lib, source], check=True)
        subprocess.run(["strip", "--strip-all", lib], check=True)
        with open(lib, "rb") as f:
            put("elf_exports", "plugin.so", f.read())

    # Zip archives: a plain one, and the archives that found faults.
    path = os.path.join(ROOT, "zip_extract", "plain.zip")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("a.txt", "hello")
        z.writestr("sub/b.txt", "world " * 20)
        z.writestr("sub/empty/", "")
    put("zip_extract", "traversal.zip", raw_zip([(b"ok.txt", b"ok"), (b"../up.txt", b"x")]))
    put("zip_extract", "regress-same-name-1000.zip", raw_zip([(b"a.txt", b"x")] * 1000))
    put("zip_extract", "regress-overlong-folder.zip", raw_zip([(b"\xc1\x80/x.txt", b"x")]))

    # HTML.
    put("html_text", "page.html",
        "<html><head><title>T</title><style>p{}</style></head><body><p>Hello &amp; <b>w\u00f6rld</b>"
        "<br>line</p><table><tr><td>1</td><td>2</td></tr></table><ul><li>x</li></ul>"
        "<script>var a;</script><pre>  kept </pre></body></html>")
    put("html_text", "broken.html", "<p><b>unclosed <i>tags &nbsp &#x41; &#99999999;")

    # Regular expressions: one mode byte, the pattern, a line feed, the
    # subject. The two regressions ran for seconds before the match walk
    # had one budget.
    put("regex", "groups.txt", b"\x00a(b+)(c)?\nxxabbbc abc ab")
    put("regex", "modes.txt", b"\x0b^ \\w+ # comment\n$\nline one\nLINE two\n")
    put("regex", "regress-backtracking-after-jit-stack.txt",
        b"\x00(?:(a)|(b))*(?:(a+)+c)\n" + b"ab" * 500 + b"a" * 18 + b"dc")
    put("regex", "regress-walk-of-near-limit-attempts.txt", b"\x00(a+)+c|b\n" + (b"a" * 21 + b"b") * 1000)

    # Compressed strings: a 4-byte length and the bytes, one zlib stream.
    put("compressed_string", "hello.bin", zlib.compress(struct.pack("<i", 5) + b"hello", 9))
    put("compressed_string", "empty.bin", zlib.compress(struct.pack("<i", 0), 9))
    put("compressed_string", "wrong-length.bin", zlib.compress(struct.pack("<i", 9) + b"hello", 9))

    # Numbers and dates in text.
    for name, text in [("decimal-comma", "1.234,56"), ("amount", "EUR 1,234.50-"), ("date", "31.12.2023"),
                       ("blank-separator", "dd mm yyyy\n31 12 2023"), ("iso", "2023-12-31T08:15:00"),
                       ("stamp", "#738885#43200000"), ("hex-stamp", "000B4645h02932E00h"),
                       ("percent", "12,5 %"), ("week", "KW 12"), ("digits", "20231231081500")]:
        put("number_date_text", name + ".txt", text)

    # Text conversions.
    put("text_convert", "utf8.txt", "Gr\u00fc\u00dfe \u20ac \U0001F600")
    put("text_convert", "utf16le-bom.txt", b"\xff\xfe" + "Gr\u00fc\u00dfe".encode("utf-16-le"))
    put("text_convert", "invalid-utf8.txt", b"\xc1\x80 \xed\xa0\x80 \xff abc \xe2\x82")
    put("text_convert", "cp1252.txt", bytes(range(0x80, 0x100)))

    # The byte form of the column table (variant stream).
    def u32(v):
        return struct.pack("<HI", 0x13, v)

    def wide(text):
        data = text.encode("utf-16-le")
        return struct.pack("<HI", 0x102, len(data)) + data

    put("column_table", "one-cell.bin", u32(1) + u32(1) + wide("A") + struct.pack("<HH", 0x0B, 0) +
        struct.pack("<Hi", 3, 7))
    put("column_table", "empty.bin", u32(0) + u32(0))
    put("column_table", "types.bin", u32(1) + u32(6) + wide("") + struct.pack("<HH", 0x0B, 0xFFFF) +
        struct.pack("<Hd", 5, 2.5) + struct.pack("<HI", 0x100, 2) + b"ab" + struct.pack("<H", 1) +
        struct.pack("<Hq", 0x14, -1) + struct.pack("<H", 0x0A) + struct.pack("<H", 0x0D))
    put("column_table", "huge-counts.bin", u32(0xFFFFFFFF) + u32(0xFFFFFFFF))
    put("column_table", "unsupported.bin", u32(1) + u32(1) + wide("A") + struct.pack("<HH", 0x0B, 0) +
        struct.pack("<H", 0x15))

    web_seeds()
    metadata_seeds()
    document_exchange_seeds()
    tiff_directory_seeds()
    image_decode_seeds()


def metadata_seeds():
    # The metadata buffer (config string) and the table-data XML of a queued document.
    put("metadata_buffers", "fields.xml",
        '<?xml version="1.0" encoding="UTF-8"?><vxMetaData FormatVersion="2.0" Compressed="false" '
        'Encoding="none"><Amount ExternalId="BETRAG" DataType="DOUBLE" Confidence="87,5" Page="2" '
        'Zone="10,20,30,40" Alternatives="2">12.25<Alternatives><A0 DataType="DOUBLE" Confidence="40">12.5</A0>'
        '</Alternatives></Amount><first_name Name="first name" DataType="UCS2STR" Confidence="100">J</first_name>'
        '<Amount DataType="DATE" Confidence="">2024-01-31</Amount></vxMetaData>')
    put("metadata_buffers", "table.xml",
        '<?xml version="1.0" encoding="UTF-8"?><vxMetaTableData><Header>'
        '<Field Id="0" ExternalId="POS" DataType="INT">Pos</Field><Field Id="1" ExternalId="T" '
        'DataType="UCS2STR">T</Field></Header><Rows><Row Id="0" Confidence="87.50" Zone="1,2,3,4" Page="1">'
        '<Column Id="0">7</Column><Column Id="1" Confidence="5.5">a&lt;b</Column><Column Id="2">x</Column>'
        '</Row><Row/></Rows></vxMetaTableData>')
    put("metadata_buffers", "column-without-id.xml",
        "<vxMetaTableData><Header><F/></Header><Rows><Row><Column>v</Column></Row></Rows></vxMetaTableData>")
    put("metadata_buffers", "many-alternatives.xml",
        '<vxMetaData FormatVersion="2.0"><A Alternatives="2000000000">1</A></vxMetaData>')
    put("metadata_buffers", "entity.xml",
        '<!DOCTYPE t [<!ENTITY e "x">]><vxMetaData><A>&e;</A></vxMetaData>')


def document_exchange_seeds():
    # Document exchange XML and JSON, as hot folders and uploads hand them over.
    put("document_exchange", "document.xml",
        '<?xml version="1.0" encoding="UTF-8"?><vxDocument Id="A1" StackId="S" URIDocId="doc://R/A1/3"><Options>'
        '<State>ERROR</State><CreationDate>000B4686h02AEE0D2h</CreationDate><Priority>4</Priority>'
        '<Subject>s</Subject></Options><Content><Index><Field Name="Total" ExternalId="T" DataType="DOUBLE" '
        'Confidence="87.5" Page="2" Zone="10,20,30,40">12.5<Alternatives><Alternative Confidence="50">12'
        '</Alternative></Alternatives></Field><Table><Header><Fields><Field Id="0" ExternalId="P" DataType="INT">'
        'Pos</Field></Fields></Header><Rows><Row Confidence="87.50"><Col Id="0">7</Col></Row></Rows></Table>'
        '</Index><Blobs><Blob><Id>B1</Id><Name>a.pdf</Name><MimeType>application/pdf</MimeType><Extension>.PDF'
        '</Extension><Size>3</Size><Date>000B4686h02932E00h</Date><Pages>1</Pages><Data><![CDATA[YWJj]]></Data>'
        '</Blob><Blob><Extension>.tif</Extension><Reference>4711</Reference></Blob></Blobs></Content></vxDocument>')
    put("document_exchange", "bad-column.xml",
        '<vxDocument><Content><Index><Table><Header><Fields><Field>a</Field></Fields></Header><Rows><Row>'
        '<Col Id="3">x</Col></Row></Rows></Table></Index></Content></vxDocument>')
    put("document_exchange", "entity.xml", '<!DOCTYPE t [<!ENTITY e "x">]><vxDocument><Options><Subject>&e;'
        '</Subject></Options></vxDocument>')
    put("document_exchange", "document.json",
        '{ "Id" : "A", "StackId" : "S", "URIDocId" : "doc://R/A/3", "CreationDate" : "2024-03-05T12:30:15.250Z", '
        '"State" : "IDLE", "Priority" : "7", "Fields" : [{ "Name" : "F", "Value" : NaN, "Type" : "DOUBLE", '
        '"Zone" : [2, 10, 20, 30, 40], "Alternatives" : [{ "Value" : true, "Confidence" : 42 }] }], '
        '"Rows" : [{ "Fields" : [{ "Name" : "A", "Value" : 1 }, { "Name" : "B", "Value" : "x" }] }, '
        '{ "Confidence" : 88, "Fields" : [{ "Name" : "C", "Value" : "2024-03-05", "Type" : "DATE" }] }], '
        '"Blobs" : [{ "Id" : "B", "Data" : "AAEC", "MimeType" : "application/pdf" }, '
        '{ "Reference" : "R", "Extension" : ".pdf" }] }')
    put("document_exchange", "wrong-kinds.json", '{ "Fields" : {}, "Rows" : [1], "Blobs" : [{ "Zone" : 1 }] }')
    put("document_exchange", "duplicate-key.json", '{ "Id" : "A", "Id" : "B" }')


def web_seeds():
    # Multipart bodies and raw headers.
    put("multipart", "two-fields.txt",
        "--XyZ\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nHello\r\n"
        "--XyZ\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.xml\"\r\nContent-Type: Text/XML\r\n"
        "\r\n<a/>\r\n--XyZ--\r\n")
    put("multipart", "no-header-lines.txt", "--b\r\n\r\ndata\r\n--b--")
    put("multipart", "unclosed.txt", "--b\r\nContent-Disposition: form-data; name=\"x\r\n\r\nrest")
    put("multipart", "raw-header.txt", "BlobHash\nHTTP/1.1 200 OK\r\nBlobHash: ABC\r\nContent-Length: 3")

    # Stored mail messages for the re-send: folded lines, groups, quoted
    # names and comments, a message without an empty line.
    put("stored_mail", "folded.eml", "From: \"Lee, Ann\" <a@x.test>\r\nTo: b@y.test,\r\n c@z.test\r\n"
        "Cc: team: d@w.test, (note) e@v.test;\r\nSubject: s\r\n\r\nbody\r\n")
    put("stored_mail", "no-body.eml", "Sender: <s@x.test>\nBcc: <unclosed@x.test\n\tmore")
    put("stored_mail", "comments.eml", "To: ((nested) comment) \"q\\\"uote\" <q@x.test>,,\r\n\r\n")

    # Texts for the XSS check and the compressors.
    put("web_text", "entities.txt", "&#60;script&#x3C;script &#0060;script JaVa ScRiPt: 2000 \"q\";")
    put("web_text", "css.txt", "/*! licence */\r\na {\r\n  color: red; /* note */\r\n}\r\n/* open")
    put("web_text", "script.txt", "/*! keep */ var r = /a\\/b/; // c\nx = a / b; s = \"//\";\n"
        "/* block\n still */ return /x/.test(s);")

    # CII e-invoices: the smallest public sample, one with an embedded file
    # named outside the folder, one with a broken date in a line.
    with open("testdata/einvoice/cii/CII_example3.xml", "rb") as f:
        put("cii_read", "example3.xml", f.read())
    cii = ('<rsm:CrossIndustryInvoice xmlns:rsm="urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100" '
           'xmlns:ram="urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100" '
           'xmlns:udt="urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100">%s</rsm:CrossIndustryInvoice>')
    put("cii_read", "embedded.xml", cii % (
        '<rsm:SupplyChainTradeTransaction><ram:ApplicableHeaderTradeAgreement><ram:AdditionalReferencedDocument>'
        '<ram:TypeCode>50</ram:TypeCode><ram:AttachmentBinaryObject filename="../../x.txt" mimeCode="text/plain">'
        'aGVsbG8=</ram:AttachmentBinaryObject></ram:AdditionalReferencedDocument>'
        '</ram:ApplicableHeaderTradeAgreement></rsm:SupplyChainTradeTransaction>'))
    put("cii_read", "bad-line-date.xml", cii % (
        '<rsm:ExchangedDocument><ram:TypeCode>381</ram:TypeCode></rsm:ExchangedDocument>'
        '<rsm:SupplyChainTradeTransaction><ram:IncludedSupplyChainTradeLineItem><ram:SpecifiedLineTradeSettlement>'
        '<ram:BillingSpecifiedPeriod><ram:StartDateTime><udt:DateTimeString format="102">20241340'
        '</udt:DateTimeString></ram:StartDateTime></ram:BillingSpecifiedPeriod></ram:SpecifiedLineTradeSettlement>'
        '</ram:IncludedSupplyChainTradeLineItem></rsm:SupplyChainTradeTransaction>'))


def tiff_directory_seeds():
    # The directory chains of the TIFF reader's checks, in both byte orders.
    def tiff(big, first, directories, rationals=(), version=42, cut=None):
        e = ">" if big else "<"
        out = bytearray((b"MM" if big else b"II") + struct.pack(e + "HI", version, first))
        def put_at(at, data):
            if len(out) < at + len(data):
                out.extend(b"\0" * (at + len(data) - len(out)))
            out[at:at + len(data)] = data
        for offset, entries, nxt in directories:
            data = struct.pack(e + "H", len(entries))
            for tag, kind, value in entries:
                field = struct.pack(e + "H", value) + b"\0\0" if kind == 3 else struct.pack(e + "I", value)
                data += struct.pack(e + "HHI", tag, kind, 1) + field
            put_at(offset, data + struct.pack(e + "I", nxt))
        for offset, numerator, denominator in rationals:
            put_at(offset, struct.pack(e + "II", numerator, denominator))
        return bytes(out[:cut] if cut else out)

    page = [(256, 3, 100), (257, 3, 50), (259, 3, 1)]
    def chain(big, pages, last_next=0):
        return [(8 + 64 * i, page, 8 + 64 * (i + 1) if i + 1 < pages else last_next) for i in range(pages)]
    put("tiff_directory", "three-pages-le.tif", tiff(False, 8, chain(False, 3)))
    put("tiff_directory", "three-pages-be.tif", tiff(True, 8, chain(True, 3)))
    put("tiff_directory", "back-to-first.tif", tiff(False, 8, chain(False, 3, 8)))
    put("tiff_directory", "back-to-second.tif", tiff(True, 8, chain(True, 3, 72)))
    put("tiff_directory", "own-next-field.tif", tiff(False, 8, [(8, [(256, 3, 1)], 22)]))
    put("tiff_directory", "beyond-end.tif", tiff(True, 8, chain(True, 2, 100000)))
    put("tiff_directory", "cut-in-directory.tif", tiff(False, 8, chain(False, 3), cut=150))
    put("tiff_directory", "version-43.tif", tiff(False, 8, chain(False, 1), version=43))
    put("tiff_directory", "entries.tif", tiff(True, 8, [(8, [(256, 3, 2480), (257, 4, 3508), (259, 3, 7),
                                                            (282, 5, 200), (283, 5, 208)], 0)],
                                              rationals=[(200, 300, 1), (208, 300, 0)]))
    put("tiff_directory", "huge-entry-count.tif", tiff(False, 8, [(8, [], 0)])[:8] + b"\xff\xff" + b"\0" * 20)


# The seeds of pdf_open (testdata/fuzz/pdf_open) are PDFs made once with the
# PDF fixtures of the imaging tests (imaging/testing/pdf_fixtures_test_util.h:
# the text PDF, a scan at 20 dpi, the form, attachment, PDF/A, one-image and
# no-page PDFs, and every row of the damaged-file table) and committed; the
# PDF/A file and the nested-array row were written again by `qpdf
# --compress-streams=y --recompress-flate` to keep them small.


def image_decode_seeds():
    # Besides the small files of every format (*.jpg, *.png, *.gif, *.bmp,
    # *.webp, *.jp2, *.tga, *.tif), made once with the imaging test fixtures
    # (imaging/testing: write_test_image through the layer's writers,
    # write_test_tiff through libtiff) and committed: the PNM forms, a
    # run-length TGA, and headers that claim more than the caps.
    put("image_decode", "text-bitmap.pbm", "P1\n# a comment\n4 2\n0 1 1 0\n1 0 0 1\n")
    put("image_decode", "raw-bitmap.pbm", b"P4\n16 2\n\xf0\x0f\x0f\xf0")
    put("image_decode", "raw-grey.pgm", b"P5 3 2 255\n" + bytes(range(0, 60, 10)))
    put("image_decode", "raw-colour.ppm", b"P6\n2 1\n255\n\xff\x00\x00\x00\x00\xff")
    put("image_decode", "pam-alpha.pam",
        b"P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" + bytes(8))
    rle = struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, 4, 2, 24, 0x20)
    rle += b"\x81\x00\x00\xff\x81\x00\xff\x00\x03" + b"\xff\x00\x00" * 2 + b"\xff\xff\xff" * 2
    put("image_decode", "run-length.tga", rle)
    entries = [(256, 4, 100000), (257, 4, 100000), (258, 3, 8), (259, 3, 1), (262, 3, 1), (273, 4, 8),
               (278, 4, 100000), (279, 4, 64)]
    huge = b"II*\0" + struct.pack("<I", 72) + b"\x7f" * 64 + struct.pack("<H", len(entries))
    for tag, kind, value in entries:
        huge += struct.pack("<HHI", tag, kind, 1) + (struct.pack("<HH", value, 0) if kind == 3 else struct.pack("<I", value))
    put("image_decode", "claims-100000-squared.tif", huge + struct.pack("<I", 0))
    put("image_decode", "claims-65535-squared.gif", b"GIF89a\xff\xff\xff\xff\x00\x00\x00;")


if __name__ == "__main__":
    main()
