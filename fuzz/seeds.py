#!/usr/bin/env python3
"""Writes the seed corpora of testdata/fuzz/ (one folder per fuzz target):
small valid inputs of each parser, and the inputs that once found a fault,
kept as regression inputs (names starting with "regress-").

Usage: fuzz/seeds.py <version block>  (run from the repository root; the
version block is the raw ".vxversion" section of a program we built, e.g.
objcopy -O binary --only-section=.vxversion build/test/foundation/vx_foundation_tests block.bin).
It needs gcc and objcopy for the ELF seed of the version-block reader, and
qpdf for the PDF with a further attachment of the e-invoice PDF load.
"""
import base64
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
    review_3_seeds()
    tiff_directory_seeds()
    image_decode_seeds()
    dreva_answer_seeds()
    mail_text_seeds()
    einvoice_sample_seeds()
    pdf_invoice_seeds()
    lookalike_html_seeds()
    dreva_file_seeds()
    script_and_sap_seeds()
    write_sample_sources()


def compound_file(streams):
    """A compound file (version 3) with these (name, bytes) streams under
    the root: the small ones in the mini stream, the others in sectors."""
    end, free, fat_sector = 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD
    sectors = lambda n: (n + 511) // 512
    mini, mini_fat, starts, big = b"", [], [end] * len(streams), []
    for i, (name, data) in enumerate(streams):
        if not data:
            continue
        if len(data) >= 4096:
            big.append(i)
            continue
        first, count = len(mini) // 64, (len(data) + 63) // 64
        mini_fat += [first + k + 1 if k + 1 < count else end for k in range(count)]
        mini += data + b"\0" * ((64 - len(data) % 64) % 64)
        starts[i] = first
    directory, mini_fat_n, mini_n = sectors((len(streams) + 1) * 128), sectors(len(mini_fat) * 4), sectors(len(mini))
    others = directory + mini_fat_n + mini_n + sum(sectors(len(streams[i][1])) for i in big)
    fat_n = 1
    while fat_n * 128 < fat_n + others:
        fat_n += 1
    fat, nxt = [free] * (fat_n * 128), 0

    def chain(count):
        nonlocal nxt
        first = nxt if count else end
        for k in range(count):
            fat[nxt] = nxt + 1 if k + 1 < count else end
            nxt += 1
        return first

    for _ in range(fat_n):
        fat[nxt] = fat_sector
        nxt += 1
    dir_start, mini_fat_start, mini_start = chain(directory), chain(mini_fat_n), chain(mini_n)
    for i in big:
        starts[i] = chain(sectors(len(streams[i][1])))
    out = bytearray(512 * (1 + nxt))
    difat = [k if k < fat_n else free for k in range(109)]
    out[0:76] = (b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + bytes(16) +
                 struct.pack("<HHHHH6xIIIIIIIII", 0x3E, 3, 0xFFFE, 9, 6, 0, fat_n, dir_start, 0, 4096,
                             mini_fat_start if mini_fat_n else end, mini_fat_n, end, 0))
    out[76:512] = struct.pack("<109I", *difat)
    at = lambda sector: 512 * (sector + 1)
    out[at(0):at(0) + 4 * len(fat)] = struct.pack("<%dI" % len(fat), *fat)

    def entry(index, name, kind, child, right, start, size):
        raw = name.encode("utf-16-le")[:62]
        record = raw + bytes(64 - len(raw)) + struct.pack("<HBBIII", len(raw) + 2, kind, 1, free, right, child)
        record += bytes(36) + struct.pack("<III", start, size, 0)
        out[at(dir_start) + 128 * index:at(dir_start) + 128 * (index + 1)] = record

    entry(0, "Root Entry", 5, 1 if streams else free, free, mini_start if mini else end, len(mini))
    for i, (name, data) in enumerate(streams):
        entry(i + 1, name, 2, free, i + 2 if i + 1 < len(streams) else free, starts[i], len(data))
    if mini_fat:
        out[at(mini_fat_start):at(mini_fat_start) + 4 * len(mini_fat)] = struct.pack("<%dI" % len(mini_fat), *mini_fat)
    if mini:
        out[at(mini_start):at(mini_start) + len(mini)] = mini
    for i in big:
        out[at(starts[i]):at(starts[i]) + len(streams[i][1])] = streams[i][1]
    return bytes(out)


def mail_text_seeds():
    # The messages of the tests of platform/office: encoded words and
    # quoted-printable, nested multiparts with an HTML alternative and
    # attachments; Outlook messages with UTF-16 and code-page strings and
    # an HTML body, and one whose chain loops.
    put("eml_text", "quoted-printable.eml",
        "From: =?UTF-8?Q?J=C3=BCrgen?= <j@example.org>\r\nTo: a@example.org\r\n"
        "Subject: =?UTF-8?B?UHLDvGZ1bmc=?=\r\nContent-Type: text/plain; charset=utf-8\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n\r\nSch=C3=B6ne Gr=C3=BC=\r\n=C3=9Fe\r\n")
    put("eml_text", "multipart.eml",
        "Subject: parts\nContent-Type: multipart/mixed; boundary=\"outer\"\n\npreamble\n--outer\n"
        "Content-Type: multipart/alternative; boundary=inner\n\n--inner\n"
        "Content-Type: text/html; charset=iso-8859-1\n\n<p>HTML</p>\n--inner\n"
        "Content-Type: text/plain\nContent-Transfer-Encoding: base64\n\nUGxhaW4g5A==\n--inner--\n--outer\n"
        "Content-Type: application/pdf; name=\"a.pdf\"\n"
        "Content-Disposition: attachment; filename*=utf-8''R%C3%BCckseite.pdf\n\nJVBERi0=\n--outer--\n")
    put("eml_text", "html-only.eml",
        "Subject: h\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<html><body><p>Hallo</p></body></html>")
    u16 = lambda text: text.encode("utf-16-le")
    delivered = struct.pack("<IIQ", 0x0E060040, 6, 133537680000000000)
    put("msg_text", "unicode.msg", compound_file([
        ("__properties_version1.0", bytes(32) + delivered),
        ("__substg1.0_0037001F", u16("Angebot")),
        ("__substg1.0_0C1A001F", u16("Erika Mustermann")),
        ("__substg1.0_0E04001F", u16("Max Mustermann")),
        ("__substg1.0_1000001F", u16("Erste Zeile\nZweite Zeile")),
    ]))
    put("msg_text", "code-page-html.msg", compound_file([
        ("__properties_version1.0", bytes(32) + struct.pack("<IIQ", 0x3FFD0003, 6, 1251)),
        ("__substg1.0_0037001E", b"\xCF\xF0\xE8\xE2\xE5\xF2\0"),
        ("__substg1.0_10130102", b"<html><body><p>Hallo <b>HTML</b></p></body></html>"),
    ]))
    big = compound_file([("__substg1.0_1000001E", b"x" * 5000)])
    put("msg_text", "large-body.msg", big)
    looped = bytearray(big)
    looped[512 + 4 * 5:512 + 4 * 6] = struct.pack("<I", 2)
    put("msg_text", "looped-chain.msg", bytes(looped))


def dreva_answer_seeds():
    def results(inner):
        return '<?xml version="1.0" encoding="UTF-8"?><vxDreva><Results>' + inner + "</Results></vxDreva>"
    table = ('<TABLE><Row Confidence="95" Page="1" Zone="1,2,3,4"><Cell Name="Pos" DataType="INT" '
             'Zone="5,6,7,8">1</Cell><Cell Name="Art">Schraube</Cell></Row>'
             '<Row Page="2"><Cell>2</Cell><Cell>Mutter</Cell><Cell>beyond the header</Cell></Row></TABLE>')
    put("dreva_answer", "invoice.xml", results(
        '<Result Form="Invoice" Accuracy="87,5"><FIELD Name="Total" DataType="FLOAT" Confidence="90" '
        'Zone="10,20,30,40" Page="1"><Value> 1.234,50 </Value></FIELD><field Name="Lines" Page="1">'
        '<Value>a\nb&#13;\nc</Value></field>' + table + '</Result><Result Form="Second" Accuracy="1"/>'))
    put("dreva_answer", "empty-results.xml", results(""))
    put("dreva_answer", "no-results.xml", "<vxDreva><results><R Form=\"F\" Accuracy=\"1\"/></results></vxDreva>")
    put("dreva_answer", "narrow-second-table.xml", results(
        '<R Form="F" Accuracy="1">' + table + '<table><Row Page="1"><Cell Name="Only">x</Cell></Row>'
        '<Row Page="1"><Cell>y</Cell><Cell>z</Cell></Row></table><table/></R>'))
    put("dreva_answer", "page-missing.xml", results(
        '<R Form="F" Accuracy="high"><Field Name="A" Page="1"><Value>1</Value></Field>'
        '<Field Name="B"><Value><b>nested</b></Value></Field></R>'))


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

    # CII e-invoices (the public samples: einvoice_sample_seeds): one with an
    # embedded file named outside the folder, one with a broken date in a line.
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


def invoice_page(words):
    """A recognised invoice page of about `words` words: invoice words,
    numbers, amounts, dates in several orders and month names (the page
    of the Dreva date benchmark)."""
    import random
    rng = random.Random(20261215)
    vocabulary = ["Rechnung", "Lieferschein", "Kunde", "Artikel", "Menge", "Einzelpreis", "Gesamt", "Netto",
                  "Brutto", "MwSt", "Betrag", "Seite", "Invoice", "Total", "Amount", "Order", "Customer",
                  "Bestellung", "Datum", "Konto", "IBAN", "Zahlbar", "bis", "ohne", "Abzug", "Versand", "Porto",
                  "St\u00fcck", "Stra\u00dfe", "GmbH", "und", "vom"]
    months = ["Januar", "M\u00e4rz", "Mai", "June", "Oktober", "Dez."]
    out = []
    for i in range(words):
        if i > 0:
            out.append("\r\n" if i % 12 == 0 else " ")
        kind = rng.randrange(40)
        if kind == 0:
            out.append("%02d.%02d.2024" % (rng.randint(1, 28), rng.randint(1, 12)))
        elif kind == 1:
            out.append("2024-%02d-%02d" % (rng.randint(1, 12), rng.randint(1, 28)))
        elif kind == 2:
            out.append("%02d. %s 2024" % (rng.randint(1, 28), rng.choice(months)))
        elif kind == 3:
            out.append(str(rng.randint(1000, 9999)))
        elif kind == 4:
            out.append("%d,%02d" % (rng.randint(100, 999), rng.randint(0, 99)))
        else:
            out.append(rng.choice(vocabulary))
    return "".join(out)


def review_3_seeds():
    # Config strings: the parameters of queue metadata and job answers,
    # paths, types and attributes, an older format version, a binary value,
    # and the names that once made the written text unreadable.
    put("config_string", "settings.xml",
        '<?xml version="1.0" encoding="UTF-8"?><Settings FormatVersion="2.0" Compressed="false" Encoding="none">'
        '<Server Type="UCS4STR">db01</Server><Port Type="INT">1433</Port><Options><Timeout Type="INT" Unit="s">30'
        '</Timeout></Options><_2nd_Name Name="2nd Name" Type="UCS4STR">x</_2nd_Name><When Type="DATE">'
        '45000.5</When><Blob Type="BINARY">AAEC/w==</Blob></Settings>')
    put("config_string", "format-1.3.xml", '<r FormatVersion="1.3"><a Name="x">1<b>2</b></a><c/></r>')
    put("config_string", "compressed.xml",
        '<r FormatVersion="2.0" Compressed="true" Encoding="Base64"><v>%s</v><e/></r>'
        % base64.b64encode(zlib.compress(struct.pack("<i", 3) + b"123", 9)).decode())
    put("config_string", "regress-names-outside-xml-names.xml",
        '<r FormatVersion="2.0"><a Name="Total (EUR)">1</a><b Name="a&amp;b">2</b><c Name="#1">3</c>'
        '<d Name="x=y">4</d><e Name="-x">5</e><f Name="a,b">6</f></r>')
    put("config_string", "regress-blank-path-segment.xml",
        '<r FormatVersion="2.0"><e Name="-x/\x1a\x1a/ y ">5</e><f Name="a/ /b">6</f></r>')

    # The path-addressed JSON document: members of every kind, nesting,
    # arrays of objects; "-" before a multi-byte character was once taken
    # as a number and written back as a lone "-".
    put("json_document", "document.json",
        '{"id":"A-1","n":-12.5e3,"t":true,"f":false,"z":null,"obj":{"a":{"b":[1,2]},"c":"\\u00e4"},'
        '"rows":[{"x":1},{"x":"2"},3],"path/name":"slash","":""}')
    put("json_document", "utf8.json", b'{"\xc3\xa9":"\xe2\x82\xac","bom":1}')
    put("json_document", "regress-minus-non-ascii.json", b"-\xc3\xa4")
    put("json_document", "lone-minus-member.json", '{"n":-,"m":[-.5]}')
    put("json_model", "regress-minus-non-ascii.json", b"-\xc3\xa4")
    put("json_model", "regress-minus-cd-ba.json", b"-\xcd\xba")

    # SAP texts: fields and lines of a table-reading module, and the values
    # that once raised (a currency and an integer out of range).
    put("sap_table", "table.txt",
        "MANDT|0|3|C\nID|4|10|I\nNAME|15|20|C\nPRICE|36|12|P\nDAY|49|8|D\nTIME|58|6|T\nRATE|65|10|F\n\n"
        "100|42        |Material name       |1234.50     |20240131|143005|0.25\n"
        "100|x         |                    |abc         |2024133 |99    |\n")
    put("sap_table", "regress-values-out-of-range.txt",
        "AMOUNT|0|25|I\n\n10000000000000000000.0\n1e20\n-1e300\n")

    # The reproducer of an invalid time stamp, which the target once let raise.
    put("number_date_text", "regress-stamp-0h0450h.txt", "0h0450h")

    # ZUV exports: fields, documents (one leaving the folder), a JSON grid
    # and an HTML grid of 100 rows (the read that was quadratic).
    rows = "".join('<tr><td title="pos">%d</td><td title="text">a &amp; b<br>%d</td><td title="e"/></tr>\n' % (r, r)
                   for r in range(100))
    put("zuv_export", "export.xml",
        '<?xml version="1.0" encoding="UTF-8"?>\n<FILES>\n<file id="F-17" type="invoice">\n'
        '<field name="Number">R-1</field>\n<field name="Total">@12.50</field>\n<field name="Day">@20240131</field>\n'
        '<document>invoice.pdf</document>\n<document>../../etc/passwd</document>\n<document>/etc/hosts</document>\n'
        '<field name="Positions"><![CDATA[[{"pos":1,"text":"x","amount":2.5,"ok":true,"none":null}]]]></field>\n'
        '</file>\n</FILES>\n')
    put("zuv_export", "regress-html-grid-100-rows.xml",
        '<?xml version="1.0" encoding="ISO-8859-1"?>\n<FILES><file id="1"><field name="Positions"><![CDATA[<table>\n'
        + rows + '</table>]]></field></file></FILES>\n')
    put("zuv_export", "grid.html", "<TABLE><table><tr><td title=\"a\">1</td><td title=\"b\"/></tr><tr></table>")

    # Requests to the daemon's HTTP interface: the commands, public files
    # (one path leaving the folder), uploads, a form body, two requests on
    # one connection, a malformed one and, last in order, the shutdown.
    def request(line, headers=(), body=b""):
        head = line + "\r\nHost: 127.0.0.1\r\n" + "".join(h + "\r\n" for h in headers)
        if body:
            head += "Content-Length: %d\r\n" % len(body)
        return head.encode() + b"\r\n" + body
    put("daemon_http", "status-page.txt", request("GET / HTTP/1.1"))
    put("daemon_http", "status-xml.txt", request("GET /VXGETSTATUSXML?AuthCode=x HTTP/1.1"))
    put("daemon_http", "log-xml.txt", request("HEAD /vxgetlogxml HTTP/1.0"))
    put("daemon_http", "public-file.txt", request("GET /pub/page.txt HTTP/1.1"))
    put("daemon_http", "public-traversal.txt", request("GET /pub/..%2Fsecret.txt HTTP/1.1"))
    put("daemon_http", "jobs.txt",
        request("GET /VXREGISTER?InstanceId=1&InstancePort=1&InstanceToken=T HTTP/1.1") +
        request("GET /VXGETJOBID?InstanceId=1&InstanceToken=T HTTP/1.1") +
        request("GET /VXFINISHJOBID?InstanceId=1&JobId=J HTTP/1.1") +
        request("GET /VXTRIGGER?Application=fuzz HTTP/1.1") + request("GET /VXREFRESH HTTP/1.1"))
    put("daemon_http", "blob-upload.txt",
        request("PUT /VXBLOBUPLOAD?Extension=.pdf HTTP/1.1", ["Content-Type: application/pdf"], b"%PDF-1.4 blob"))
    put("daemon_http", "document-upload.txt",
        request("PUT /VXDOCUPLOAD?QueueState=IDLE HTTP/1.1", ["Content-Type: text/xml"],
                b'<vxDocument Id="A1"><Content><Index><Field Name="T" DataType="INT">7</Field></Index>'
                b'<Blobs><Blob><Name>a.txt</Name><Extension>.txt</Extension><Data>YWJj</Data></Blob></Blobs>'
                b'</Content></vxDocument>'))
    put("daemon_http", "process-document.txt",
        request("PUT /VXPROCESSDOCUMENT?ScriptScheme=none HTTP/1.1", ["Content-Type: text/xml"],
                b'<vxDocument Id="B1"><Content/></vxDocument>'))
    put("daemon_http", "form-post.txt",
        request("POST /VXTRIGGER HTTP/1.1", ["Content-Type: application/x-www-form-urlencoded",
                                             "Origin: http://elsewhere.test"], b"Application=%C3%A4&AuthCode=x"))
    put("daemon_http", "other-method.txt", request("DELETE /VXDOCUPLOAD HTTP/1.1"))
    put("daemon_http", "malformed.txt", b"GET\r\n\r\nxx HTTP/9\r\n")
    put("daemon_http", "zz-shutdown.txt", request("GET /VXSHUTDOWN HTTP/1.1"))

    # Configuration exports: values of every kind, a package, and archives
    # (one member named outside the folder).
    export = ('<?xml version="1.0" encoding="UTF-8"?><v4Document FormatVersion="1.5" Type="Default">'
              '<Content RootNode="/fuzz"><Property Name="a" DataType="UCS4STR">1</Property>'
              '<Property Name="n" DataType="INT">7</Property><Node Name="x%2Fy"><Property Name="bin" '
              'DataType="BINARY" Compressed="true">eJwLSUzPSc1RSM7PLShKLS4GABmNBGQ=</Property><Node Name="deep"/>'
              '</Node></Content></v4Document>')
    put("config_import", "export.xml", export)
    put("config_import", "package.xml",
        '<?xml version="1.0" encoding="UTF-8"?><v4Document FormatVersion="1.5" Type="Package" PackageName="Demo" '
        'PackageVersion="1.2.3.4" PackageDate="2024-01-02 03:04:05" ReleaseRequired="10000.0.0.0">'
        '<Info Contains="MarkDown">a</Info><Content RootNode="/pkg"><Property Name="Description" '
        'DataType="UCS4STR">d</Property></Content></v4Document>')
    put("config_import", "archive.zip", raw_zip([(b"a.xml", export.encode()), (b"../b.xml", export.encode())]))
    put("config_import", "archive-nested.zip", raw_zip([(b"sub/a.xml", export.encode()), (b"sub/", b"")]))

    # E-invoices (the public samples: einvoice_sample_seeds): a UBL invoice
    # with an embedded file named outside the folder.
    put("ubl_read", "embedded.xml",
        '<Invoice xmlns="urn:oasis:names:specification:ubl:schema:xsd:Invoice-2" '
        'xmlns:cac="urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2" '
        'xmlns:cbc="urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2">'
        '<cbc:ID>1</cbc:ID><cbc:IssueDate>2024-01-31</cbc:IssueDate><cbc:InvoiceTypeCode>380</cbc:InvoiceTypeCode>'
        '<cac:AdditionalDocumentReference><cbc:ID>att</cbc:ID><cac:Attachment>'
        '<cbc:EmbeddedDocumentBinaryObject mimeCode="text/plain" filename="../../x.txt">aGVsbG8='
        '</cbc:EmbeddedDocumentBinaryObject></cac:Attachment></cac:AdditionalDocumentReference></Invoice>')
    put("fatturapa_read", "bad-date.xml",
        '<p:FatturaElettronica xmlns:p="http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2" '
        'versione="FPA12"><FatturaElettronicaBody><DatiGenerali><DatiGeneraliDocumento><Data>2024-02-30</Data>'
        '</DatiGeneraliDocumento></DatiGenerali></FatturaElettronicaBody></p:FatturaElettronica>')

    # Scripts in both syntaxes.
    put("pascal_script", "program.pas",
        "uses SysUtils;\nconst C = 2 + 3;\nvar A: Integer = 3; M: array[1..2, 0..1] of Integer;\n"
        "function F(N; const B: Integer; D: Integer = 5): Integer;\nvar I, S;\nbegin\n  S := 0;\n"
        "  for I := 1 to N do S := S + I;\n  if S > 10 then Exit(S) else Result := S + B + D;\nend;\n"
        "procedure P(out V); begin V := 9; end;\n"
        "begin\n  try\n    case 'b' of 'a': A := 1; 'b', 'c': A := 2; else A := 0; end;\n"
        "    while A < 10 do begin Inc(A); if A = 5 then continue; end;\n    repeat Dec(A) until A < 0;\n"
        "    for X in [1, 2, 3] do A := A + X;\n    S := 'a'#13#10'b'#$41 + IntToStr($FF + 1e3);\n"
        "    L := TStringList.Create; L.Add(S); L.Free;\n  except\n    on E: Exception do raise;\n"
        "  finally\n    Result := F(A, C) + M[2, 1];\n  end;\nend.\n")
    put("pascal_script", "errors.pas", "var A;\nbegin\n  A := 1 +;\nend.\nX := @Y; goto L; X := 'abc")
    put("basic_script", "program.bas",
        "Sub Swap(ByRef A, ByRef B)\n  Dim T\n  T = A : A = B : B = T\nEnd Sub\n\n"
        "Function Classify(N)\n  Select Case N\n    Case 0\n      Classify = \"zero\"\n    Case 1 To 9\n"
        "      Classify = \"small\"\n    Case Else\n      Classify = \"other\"\n  End Select\nEnd Function\n\n"
        "Function vxThread()\n  Dim I, X, Y, S\n  X = 1 : Y = 2\n  Swap X, Y\n  For I = 10 To 1 Step -1\n"
        "    S = S + I\n  Next\n  Do While I < 5\n    I = I + 2\n  Loop\n  Try\n"
        "    Raise Exception.Create(\"boom\")\n  Catch E\n    S = S & E.Message _\n      & \"x\"\n"
        "  Finally\n    I = 0\n  End Try\n  vxThread = [X, Y, S, Classify(5)]\nEnd Function\n")
    put("basic_script", "errors.bas", "Function F(\n  If Then\nEnd Sub\nX = \"open")

    # Recognised text for the Dreva value parsers and the date finder, and
    # the 4 KB page that took seconds.
    text = ("Rechnung Nr. 4711 vom 12. M\u00e4rz 2024, KW 12/2024, 2024-03-12, 03/12/2024, 12.03.24\n"
            "Betrag: 1.234,56 EUR, -17 St\u00fcck, ja, Lieferung 1. Okt., 31.02.2024, 2024.05.\n")
    put("dreva_values", "invoice.txt", text)
    put("dreva_values", "week.txt", "KW 53 2024\n12 24")
    put("date_finder", "invoice.txt", text)
    put("date_finder", "orders.txt", "12-31-2024 12/31/24 31.12.2024 2024/12/31 .03.2024 2024.03. jan feb marz")
    page = invoice_page(600)
    assert 3800 <= len(page.encode("utf-8")) <= 4400, len(page.encode("utf-8"))
    put("dreva_values", "regress-page-4k.txt", page)
    put("date_finder", "regress-page-4k.txt", page)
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
# --compress-streams=y --recompress-flate` to keep them small. Two more were
# written by hand with Python's zlib: one page whose one Flate content
# stream holds 3.9 million integers (regress-flate-3.9M-integers.pdf, 8 KB),
# and one of 15,000 arrays nested 250 deep (regress-flate-arrays-250-deep.pdf,
# 33 KB).

# The seeds of jbig2_decode (testdata/fuzz/jbig2_decode) are files of our
# JBIG2 encoder made once and committed: one page per template (with and
# without typical prediction) and MMR, three pages (arithmetic, MMR, moved
# adaptive pixels), the random-access organisation, a striped page of
# unknown height, regions of open length, combined regions on a black page,
# a symbol dictionary, and cut copies (in a header, in a region, half a file).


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
    # colour.jpg with a second start-of-image marker halfway into its scan:
    # it loads (header, tables and data to the end marker check out) and
    # only the decode at the first pixel use finds the damage.
    with open(os.path.join(ROOT, "image_decode", "colour.jpg"), "rb") as f:
        jpeg = f.read()
    sos = jpeg.index(b"\xff\xda")
    data = sos + 2 + struct.unpack(">H", jpeg[sos + 2:sos + 4])[0]
    middle = data + (len(jpeg) - data) // 2
    put("image_decode", "damaged-second-soi.jpg", jpeg[:middle] + b"\xff\xd8\x00\x02" + jpeg[middle:])


# The seeds copied unchanged from the outside samples of testdata/einvoice,
# by target: (seed name, sample path). write_sample_sources() names their
# origin and puts their licences beside them.
COPIED_SAMPLES = {}


def copy_sample(target, name, path):
    with open(path, "rb") as f:
        put(target, name, f.read())
    COPIED_SAMPLES.setdefault(target, []).append((name, path))


def copy_samples(target, folder, prefix="", max_bytes=40000):
    """The XML samples of a fixture folder of testdata/, up to max_bytes
    each so that a replay stays quick; the name prefixed to keep the
    folders apart."""
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if name.endswith(".xml") and os.path.getsize(path) <= max_bytes:
            copy_sample(target, prefix + name, path)


def write_sample_sources():
    """SOURCES.md in each target folder that holds copied samples: each
    copy with the sample it was copied from, whose folder's SOURCES.md
    names where it comes from; and that folder's licence beside the copies
    as LICENSE-<folder> (the replay leaves these two kinds of file out)."""
    for target, copies in sorted(COPIED_SAMPLES.items()):
        folders = sorted({os.path.dirname(path) for _, path in copies})
        lines = ["# Copied samples", "",
                 "These seeds are byte copies of the public e-invoice samples of",
                 "testdata/einvoice, or made from one as fuzz/seeds.py says (a",
                 "seed with another name). Each sample folder's SOURCES.md names the",
                 "repository, commit and path each file comes from; its licence is",
                 "copied here as LICENSE-<folder>.", "",
                 "| seed | sample | licence |", "|---|---|---|"]
        licences = {}
        for folder in folders:
            names = [n for n in os.listdir(folder) if n.upper().startswith("LICENSE")]
            if len(names) != 1:
                sys.exit("no single licence file in " + folder)
            licence = "LICENSE-" + os.path.basename(folder)
            with open(os.path.join(folder, names[0]), "rb") as f:
                put(target, licence, f.read())
            licences[folder] = licence
        for name, path in sorted(copies):
            lines.append("| %s | %s | %s |" % (name, path, licences[os.path.dirname(path)]))
        put(target, "SOURCES.md", "\n".join(lines) + "\n")


def einvoice_sample_seeds():
    # The public samples of testdata/einvoice for each reader (the large
    # ones of about 200 KB left out), the hostile XML samples for the safe
    # load of every reader, and ZUGFeRD 1.0 invoices with the parts that
    # the samples lack.
    copy_samples("ubl_read", "testdata/einvoice/ubl")
    copy_samples("ubl_read", "testdata/einvoice/xrechnung-ubl", "xrechnung-")
    copy_samples("cii_read", "testdata/einvoice/cii")
    copy_samples("cii_read", "testdata/einvoice/xrechnung", "xrechnung-")
    copy_samples("fatturapa_read", "testdata/einvoice/fatturapa")
    copy_samples("zugferd1_read", "testdata/einvoice/zugferd1")
    for target in ("ubl_read", "cii_read", "fatturapa_read", "zugferd1_read"):
        copy_samples(target, "testdata/einvoice/malicious", "malicious-", 1000)
    zugferd1 = (
        '<?xml version="1.0" encoding="UTF-8"?>'
        '<rsm:CrossIndustryDocument xmlns:rsm="urn:ferd:CrossIndustryDocument:invoice:1p0" '
        'xmlns:ram="urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:12" '
        'xmlns:udt="urn:un:unece:uncefact:data:standard:UnqualifiedDataType:15">'
        '<rsm:SpecifiedExchangedDocumentContext><ram:GuidelineSpecifiedDocumentContextParameter>'
        '<ram:ID>urn:ferd:CrossIndustryDocument:invoice:1p0:comfort</ram:ID>'
        '</ram:GuidelineSpecifiedDocumentContextParameter></rsm:SpecifiedExchangedDocumentContext>'
        '<rsm:HeaderExchangedDocument><ram:ID>Z-1</ram:ID><ram:Name>RECHNUNG</ram:Name>'
        '<ram:TypeCode>%s</ram:TypeCode><ram:IssueDateTime><udt:DateTimeString format="102">%s'
        '</udt:DateTimeString></ram:IssueDateTime><ram:IncludedNote><ram:Content>a &amp; b</ram:Content>'
        '</ram:IncludedNote></rsm:HeaderExchangedDocument>'
        '<rsm:SpecifiedSupplyChainTradeTransaction><ram:ApplicableSupplyChainTradeSettlement>'
        '<ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode>'
        '<ram:SpecifiedTradeSettlementMonetarySummation><ram:GrandTotalAmount currencyID="EUR">%s'
        '</ram:GrandTotalAmount></ram:SpecifiedTradeSettlementMonetarySummation>'
        '</ram:ApplicableSupplyChainTradeSettlement>'
        '<ram:IncludedSupplyChainTradeLineItem><ram:AssociatedDocumentLineDocument><ram:LineID>1</ram:LineID>'
        '</ram:AssociatedDocumentLineDocument><ram:SpecifiedSupplyChainTradeAgreement>'
        '<ram:GrossPriceProductTradePrice><ram:ChargeAmount>1.5</ram:ChargeAmount>'
        '<ram:AppliedTradeAllowanceCharge><ram:ChargeIndicator><udt:Indicator>false</udt:Indicator>'
        '</ram:ChargeIndicator><ram:ActualAmount>0.5</ram:ActualAmount></ram:AppliedTradeAllowanceCharge>'
        '</ram:GrossPriceProductTradePrice></ram:SpecifiedSupplyChainTradeAgreement>'
        '</ram:IncludedSupplyChainTradeLineItem></rsm:SpecifiedSupplyChainTradeTransaction>'
        '</rsm:CrossIndustryDocument>')
    put("zugferd1_read", "small.xml", zugferd1 % ("380", "20240131", "10.00"))
    put("zugferd1_read", "bad-type-and-date.xml", zugferd1 % ("x1", "20240230", "1e999"))


def embedded_file_pdf(files):
    """A one-page PDF embedding these (name, bytes) files through the
    document's EmbeddedFiles name tree."""
    objects = [None, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"]
    names = b""
    for name, data in files:
        stream = len(objects) + 2
        names += b"(" + name + b") " + str(len(objects) + 1).encode() + b" 0 R "
        objects.append(b"<< /Type /Filespec /F (" + name + b") /UF (" + name + b") /EF << /F " +
                       str(stream).encode() + b" 0 R >> >>")
        objects.append(b"<< /Type /EmbeddedFile /Subtype /text#2Fxml /Length " + str(len(data)).encode() +
                       b" >>\nstream\n" + data + b"\nendstream")
    objects[0] = b"<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [" + names + b"] >> >> >>"
    out = b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += str(number).encode() + b" 0 obj\n" + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 " + str(len(objects) + 1).encode() + b"\n0000000000 65535 f \n"
    out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    out += b"trailer\n<< /Size " + str(len(objects) + 1).encode() + b" /Root 1 0 R >>\nstartxref\n"
    return out + str(xref).encode() + b"\n%%EOF\n"


def pdf_invoice_seeds():
    # PDFs with an embedded invoice for the proxy's PDF load: each invoice
    # name the readers ask for (ZUGFeRD 1.0, CII, UBL), a name in other
    # letter case, both names, an XML that does not load, none of the
    # names, and two of the public sample PDFs of testdata/einvoice/pdf.
    def sample(path):
        with open(path, "rb") as f:
            return f.read()
    cii = sample("testdata/einvoice/cii/CII_example3.xml")
    put("einvoice_pdf", "zugferd1.pdf",
        embedded_file_pdf([(b"ZUGFeRD-invoice.xml", sample("testdata/einvoice/zugferd1/ZUGFeRD1-invoice.xml"))]))
    put("einvoice_pdf", "factur-x.pdf", embedded_file_pdf([(b"factur-x.xml", cii)]))
    put("einvoice_pdf", "xrechnung-ubl.pdf", embedded_file_pdf(
        [(b"xrechnung.xml", sample("testdata/einvoice/xrechnung-ubl/01.01a-INVOICE_ubl.xml"))]))
    put("einvoice_pdf", "upper-case-name.pdf", embedded_file_pdf([(b"FACTUR-X.XML", cii)]))
    put("einvoice_pdf", "two-names.pdf", embedded_file_pdf([(b"factur-x.xml", cii), (b"ZUGFeRD-invoice.xml", cii)]))
    put("einvoice_pdf", "no-xml.pdf", embedded_file_pdf([(b"factur-x.xml", b"no xml")]))
    put("einvoice_pdf", "other-name.pdf", embedded_file_pdf([(b"invoice.xml", cii)]))
    copy_sample("einvoice_pdf", "EN16931_Einfach.pdf", "testdata/einvoice/pdf/EN16931_Einfach.pdf")
    copy_sample("einvoice_pdf", "validV1WithAdditionalData.pdf", "testdata/einvoice/pdf/validV1WithAdditionalData.pdf")
    # A Factur-X PDF with one more attachment, as a supplier sends an
    # invoice with its delivery note: EN16931_Einfach.pdf with the short
    # en-US look-alike text of testdata/einvoice/lookalike attached as
    # "delivery-note.txt" by qpdf (fixed dates and document id, so the seed
    # is the same each time). The load saves that file into the temporary
    # folder beside the extracted invoice.
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "out.pdf")
        subprocess.run(["qpdf", "--deterministic-id", "testdata/einvoice/pdf/EN16931_Einfach.pdf",
                        "--add-attachment", "testdata/einvoice/lookalike/short_en-US.txt",
                        "--key=delivery-note.txt", "--filename=delivery-note.txt", "--mimetype=text/plain",
                        "--description=Delivery note", "--creationdate=D:20240101000000Z",
                        "--moddate=D:20240101000000Z", "--", out], check=True)
        put("einvoice_pdf", "factur-x-with-delivery-note.pdf", sample(out))
    COPIED_SAMPLES["einvoice_pdf"].append(("factur-x-with-delivery-note.pdf",
                                           "testdata/einvoice/pdf/EN16931_Einfach.pdf"))


def lookalike_html_seeds():
    # Free texts of an invoice as the look-alike passes them through its HTML
    # converter (Windows-1252 bytes): tags and dropped elements, named and
    # numeric references (also escaped ones), line breaks and blanks, a meta
    # tag declaring UTF-8, and unclosed markup.
    put("lookalike_html", "tags.html", "Hello <b>world</b> again<p>a<script>x = 1 < 2;</script>after</p>"
        "<style>p { color: red }</style><i>b</i><iframe>1</iframe><SCRIPT type=x>gone</SCRIPT>end")
    put("lookalike_html", "references.html",
        b"<p>x&nbsp;y&NBSP;z &#160; a&#5;b &#x1F; &#65;&#x41;&#X41; &amp;#65; a &# b "
        b"&Auml;&auml;&lt;&gt;&quot;&amp; &AUML;&Eacute; &#256;&#x20AC;&euro; &#65601;</p>")
    put("lookalike_html", "blanks.html", b"<p>a\r\nb</p><p>a \r\n b</p><p>a    b</p>  <p> c </p><p>Stra\xdfe \x80</p>")
    put("lookalike_html", "meta-utf8.html",
        b'<meta http-equiv="Content-Type" content="text/html; charset=UTF-8"><p>\xc3\xa4 \xe9</p>')
    put("lookalike_html", "unclosed.html", "<a><b></b><br/><p>tail<b")
    put("lookalike_html", "escaped-references.html", "<p>" + "&amp;#228;" * 50 + "</p>")


def dreva_file_seeds():
    # The document compiler's results: the single-file XML (fonts, pages,
    # texts, zones of every kind with odd attribute values) and archives of
    # a font table and page files (one page; two page files; a page count
    # above the cap; a page id outside the pages; no font table).
    put("dreva_result_xml", "result.xml",
        "<Result><FontTable><a>Courier</a><b>Arial</b></FontTable>"
        "<Page Unit=\"Twips\" Width=\"100\" Height=\"x\"><Text>one\ntwo\nthree</Text><Zones>"
        "<Z Area=\"10,20,30,40\" Type=\"Barcode\" SubType=\"QRCODE-LONGER\" Size=\"9,5\" Font=\"1\">v1</Z>"
        "<Z Area=\"1,2,3,4\" Confidence=\"55.5\" Font=\"7\">v2</Z></Zones></Page>"
        "<Other/><Page><Text>a&#13;\nb\nc</Text></Page></Result>")
    zones = "".join(
        '<Zone Area="%s" Type="%s" SubType="%s" Size="%s" Confidence="%s" Font="%s">z</Zone>' % row for row in [
            ("10,20,30,40", "Text", "WORD", "10,5", "97.25", "0"),
            ("1,2,3", "Barcode", "QR", "007.50", "0.1", "01"),
            ("-1,2,3,4", "Text", "WORD", "-2", ".5", "-1"),
            ("1e3,2,3,4", "text", "\u00c4\u00d6\u00dc-LONGER-SUB", "123456789012345", "1234567890123456", "x1"),
            ("3 ,4,5,6", "Bogus", "WORD", "1.000,5", "", "99999999999999999999")])
    put("dreva_result_xml", "zones.xml",
        '<Result><FontTable><f>A</f></FontTable><Page Unit="Twips" Width="11906" Height="16838"><Text>t</Text>'
        '<Zones>' + zones + '</Zones></Page></Result>')

    def font_member(fonts):
        return ("<FontTable><Fonts>" + "".join("<F>%s</F>" % f for f in fonts) + "</Fonts></FontTable>").encode()

    def page_member(pages, page_id, height, zones="", text="t"):
        return ('<Document Pages="%d"><Page Id="%d" Unit="Twips" Width="11906" Height="%d"><Text>%s</Text>'
                '<Zones>%s</Zones></Page></Document>' % (pages, page_id, height, text, zones)).encode()
    fonts = (b"Additional/vxDrevaFontTable.xml", font_member(["Arial", "Courier"]))
    put("dreva_result_zip", "one-page.zip", raw_zip([fonts, (b"Data/p1.xml", page_member(1, 1, 100, zones))]))
    put("dreva_result_zip", "two-pages.zip", raw_zip([fonts, (b"Data/p2.xml", page_member(2, 2, 200)),
                                                      (b"Data\\p1.xml", page_member(2, 1, 100)),
                                                      (b"Data/sub/p3.xml", page_member(2, 3, 100))]))
    put("dreva_result_zip", "count-above-cap.zip", raw_zip([fonts, (b"Data/p1.xml", page_member(99999999, 1, 100))]))
    put("dreva_result_zip", "id-outside.zip", raw_zip([fonts, (b"Data/p1.xml", page_member(1, 9223372036854775807, 1))]))
    put("dreva_result_zip", "no-font-table.zip", raw_zip([(b"Data/p1.xml", page_member(1, 1, 100))]))

    # The page cache: a file as the toolkit writes it (table, columns, zones
    # of each kind and value type, block groups) and a hand-made one that
    # leaves most attributes out.
    put("dreva_page_cache", "written.xml",
        '<?xml version="1.0" encoding="UTF-8"?><Document><Fonts><Font>Arial</Font><Font>Sans</Font>'
        '<Font>Mono</Font></Fonts><Page Id="0" Unit="Twips" Width="11906" Height="16838" Language="deu" '
        'LanguageConfidence="0.10"><Table HeaderZone="1,2,3,4"><Columns><Column Name="Amount" '
        'HeaderZone="5,6,7,8"/></Columns></Table><Text>first line&#13;\nsecond line</Text><Zones>'
        '<Zone Area="10,20,30.500,40" Line="7" Confidence="97.30" Size="10.10" Type="Text" SubType="EAN13" '
        'VarType="varUString" DataType="vxDT_Identifier_IBAN">text value</Zone>'
        '<Zone Area="10,20,30.500,40" Line="7" Confidence="97.30" Font="2" Size="10.10" Type="Barcode" '
        'SubType="EAN13" VarType="varDouble" DataType="vxDT_Userdefined" UserDataType="Mine">12.50</Zone>'
        '<Zone Area="10,20,30.500,40" Line="70000" Confidence="x" Font="-1" Size="1e40" VarType="varInteger" '
        'DataType="vxDT_Bogus">42</Zone></Zones><Blocks><Group Area="0,0,100,50"><Block Area="1,1,10,10" '
        'Align="vxAL_Center">centred</Block></Group></Blocks></Page></Document>')
    put("dreva_page_cache", "hand-made.xml",
        '<?xml version="1.0" encoding="UTF-8"?><Document><Fonts><Font>Arial</Font></Fonts>'
        '<Page Width="10" Height="20"><Text>t</Text><Zones><Zone Area="1,2,3,4">v</Zone></Zones>'
        '<Blocks><Group Area="0,0,5,5"><Block Area="1,1,1,1">b</Block><Block Align="vxAL_Right"/>'
        '</Group></Blocks></Page><Other/></Document>')


def script_and_sap_seeds():
    # Scripts of the forms the engine's tests and benchmarks run, in both
    # syntaxes: functions with locals and recursion, units, exceptions,
    # by-reference parameters, bound objects, strings, and faulty texts.
    pascal = {
        "sum.pas": "function Sum(N); var I, S; begin S := 0; for I := 1 to N do S := S + I; Result := S; end;\n"
                   "Result := Sum(Size);",
        "fib.pas": "function Fib(N); begin if N < 2 then Result := N else Result := Fib(N - 1) + Fib(N - 2); end;\n"
                   "Result := Fib(Size);",
        "strings.pas": "function Build(N); var I, S; begin S := ''; for I := 1 to N do "
                       "S := S + IntToStr(I) + ','; Result := Length(S); end;\nResult := Build(Size);",
        "objects.pas": "C := TBenchCounter.Create; for I := 1 to Size do C.Add(I); Result := C.Total; C.Free;",
        "unit.pas": "\r\n\r\nuses MathLib; function Twice(X); begin Result := X * 3; end; var Counter = 10;\n"
                    "Result := Twice(Counter) + Limit;",
        "exceptions.pas": "procedure Fail;\nbegin\n  X := 1 div 0;\nend;\n"
                          "try Fail; except on E: Exception do R := E.Message; end;\n"
                          "try R := R + 'x' + 1; except on E: EVariantTypeCastError do R := R + '|cast'; end;\n"
                          "try F(0); except on E: EStackOverflow do R := E.Message; end; Result := R;",
        "by-reference.pas": "procedure Bump(var V); begin V := V + 1; end; function Two(A, B); begin "
                            "Result := A + B; end;\nX := 1; Bump(X); Result := Two(X, 2);",
        "with-records.pas": "type TPoint = record X, Y: Integer; end;\nvar P: TPoint;\n"
                            "begin with P do begin X := 1; Y := 2; end; Result := P.X + P.Y; end.",
        "nested.pas": "Result := ((((((((((1 + 2) * 3) - 4) div 5) mod 6) shl 1) shr 1) and 7) or 8) xor 9);\n"
                      "if not (A = B) and (C <> D) or (E >= F) then Result := -Result;",
        "missing-unit.pas": "uses Missing;",
        "broken-procedure.pas": "procedure P;\nbegin\n  X := ;\nend;",
    }
    for name, text in pascal.items():
        put("pascal_script", name, text)
    basic = {
        "sum.bas": "Function Sum(N)\n  Dim I, S\n  S = 0\n  For I = 1 To N\n    S = S + I\n  Next\n  Sum = S\n"
                   "End Function\nResult = Sum(Size)\n",
        "fib.bas": "Function Fib(N)\n  If N < 2 Then\n    Fib = N\n  Else\n    Fib = Fib(N - 1) + Fib(N - 2)\n"
                   "  End If\nEnd Function\nResult = Fib(Size)\n",
        "loops.bas": "Dim I, S\nDo\n  I = I + 1\nLoop Until I >= 10\nWhile I > 0\n  I = I - 1\nWend\n"
                     "For Each X In [1, 2, 3]\n  S = S & X\nNext\nIf S = \"123\" Then S = \"ok\" ElseIf S = \"\" "
                     "Then S = \"none\" Else S = \"other\"\n",
        "objects.bas": "Set C = TBenchCounter.Create\nFor I = 1 To Size\n  C.Add I\nNext\nResult = C.Total\nC.Free\n",
        "strings.bas": "Dim S\nS = \"a\" & Chr(13) & Chr(10) & \"b\" & \"\"\"quoted\"\"\"\n"
                       "Result = Len(S) + InStr(S, \"b\") ' a comment\nRem another comment\n",
        "unclosed.bas": "Function F(X)\n  If X Then\n    For I = 1 To 3\n",
        "operators.bas": "Result = Not (1 = 2) And (3 <> 4) Or (5 >= 6) Xor 7 Mod 2 + 8 \\ 3 - 2 ^ 3\n",
    }
    for name, text in basic.items():
        put("basic_script", name, text)

    # SAP answers of the table-reading module: the field types of the fake
    # system's table, fields beyond the line, and a line of multi-byte text.
    put("sap_table", "every-type.txt",
        "NUM|0|5|I\nAMOUNT|6|8|P\nDAY|15|8|D\nCLOCK|24|6|T\nNOTE|31|6|g\nNAME|38|10|C\nCODE|49|4|N\n"
        "FLAG|54|1|X\nBYTE|56|3|B\nRATE|60|6|F\n\n"
        "42   |12.5    |20240131|143005|long  |Ann       |0007|X|200|0.25  \n"
        "x    |        |        |      |      |Bob       |    | |1  |      \n")
    put("sap_table", "beyond-the-line.txt", "A|0|4|C\nB|100|4|C\nC|-5|3|I\nD|2|99999999999|N\n\nabcdefgh\n\n")
    put("sap_table", "multi-byte.txt", "TEXT|0|6|C\nDATE|7|8|D\n\n\u00c4\u00d6\u00dc\u20ac\U0001F600!|00000000\n")
    put("sap_table", "dates-and-times.txt",
        "D|0|8|D\nT|9|6|T\n\n99999999|246060\n20240230|000000\n        |      \n2024013|1430\n")
    put("sap_table", "same-names.txt", "A|0|2|C\nA|3|2|I\n\nxx|12\n")


if __name__ == "__main__":
    main()
