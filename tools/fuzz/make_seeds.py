#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (run from anywhere; the files
are kept in the repository, so this only needs running when seeds change)."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(here, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def reads(switches, *pieces):
    """The HTTP client target's input: switches, then length-prefixed reads
    (b"" is a pause); long pieces are cut into reads of 255 bytes."""
    out = bytes([switches])
    for piece in pieces:
        if not piece:
            out += b"\0"
        for at in range(0, len(piece), 255):
            chunk = piece[at:at + 255]
            out += bytes([len(chunk)]) + chunk
    return out


CLOSE, RESET_READ, RESET_EVENT, STALL = 0, 1, 2, 3
BYTEWISE, SMALL_CAP, CONNECT_FAILS, CONNECT_REFUSED_AT_ONCE = 4, 8, 16, 48
answer = b"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\na:1\r\n"
write("http_client", "length", reads(CLOSE, answer))
write("http_client", "length_bytewise", reads(CLOSE | BYTEWISE, answer))
write("http_client", "to_close_with_pauses", reads(CLOSE, b"HTTP/1.0 200 OK\r\n\r", b"", b"\na:1\r\n", b"", b"b:0"))
write("http_client", "bare_line_feeds", reads(CLOSE, b"HTTP/1.0 200 OK\nX: y\n\nbody"))
write("http_client", "split_empty_line", reads(CLOSE | BYTEWISE, b"HTTP/1.1 200 OK\r\nX: 1\n\r\nbody"))
write("http_client", "reset_in_body", reads(RESET_READ, b"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\na:"))
write("http_client", "reset_event", reads(RESET_EVENT, b"HTTP/1.0 200 OK\r\n\r\npartial"))
write("http_client", "stall_short_body", reads(STALL, b"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabc"))
write("http_client", "cap_to_close", reads(CLOSE | SMALL_CAP, b"HTTP/1.0 200 OK\r\n\r\n" + b"x" * 100))
write("http_client", "cap_announced", reads(CLOSE | SMALL_CAP, b"HTTP/1.0 200 OK\r\ncontent-length: 65\r\n\r\n"))
write("http_client", "length_zero_then_reset", reads(RESET_READ, b"HTTP/1.0 204 No\r\nContent-Length:  0 \r\n\r\nmore"))
write("http_client", "garbage", reads(CLOSE, b"<html>HTTP/1.0 200 OK\r\n\r\n"))
write("http_client", "refused", reads(CONNECT_FAILS, answer))
write("http_client", "refused_at_once", reads(CONNECT_REFUSED_AT_ONCE, answer))
# A header of almost 64 KiB that arrives one byte per read: the search for its
# end must not start over at every byte.
write("http_client", "long_header_bytewise",
      reads(CLOSE | BYTEWISE, b"HTTP/1.0 200 OK\r\nX-Pad: " + b"p" * 65000 + b"\r\n\r\nbody"))
write("http_client", "short_lines_bytewise",
      reads(CLOSE | BYTEWISE, b"HTTP/1.0 200 OK\r\n" + b"X-A: b\r\n" * 8000 + b"\r\n10.0.0.5"))
write("http_client", "header_too_long", reads(CLOSE, b"HTTP/1.0 200 OK\r\nX-Pad: " + b"p" * 66000 + b"\r\n\r\n"))

# The secure client's target: switches (the end; bit 2 a small cap), the
# bounds of the record and read sizes, then the answer.
CLOSE_NOTIFY, TCP_CLOSE, ALERT, RESET = 0, 1, 2, 3
for name, (switches, records, cuts, body) in {
    "length": (CLOSE_NOTIFY, 255, 255, answer),
    "records_of_one_byte": (CLOSE_NOTIFY, 0, 255, answer),
    "reads_of_one_byte": (TCP_CLOSE, 255, 0, answer),
    "split_and_joined": (CLOSE_NOTIFY, 7, 13, b"HTTP/1.0 200 OK\r\n\r\n" + b"a:1\r\n" * 40),
    "to_close_notify": (CLOSE_NOTIFY, 3, 50, b"HTTP/1.0 200 OK\r\n\r\nbody to the end"),
    "alert_after_length": (ALERT, 5, 9, answer),
    "alert_before_end": (ALERT, 5, 9, b"HTTP/1.0 200 OK\r\n\r\nno length"),
    "reset_in_body": (RESET, 4, 4, b"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\na:"),
    "cap": (TCP_CLOSE | 4, 31, 17, b"HTTP/1.0 200 OK\r\n\r\n" + b"x" * 100),
    "not_http": (CLOSE_NOTIFY, 2, 3, b"<html>HTTP/1.0 200 OK\r\n\r\n"),
    "empty": (CLOSE_NOTIFY, 1, 1, b""),
}.items():
    write("tls_records", name, bytes([switches, records, cuts]) + body)

for name, body in {
    "all_items": b"a:1\r\nb:0\r\ng:11\r\n",
    "unreadable_line": b"a:1\r\nb:x\r\ng:0",
    "login_page": b"<html><body>Please sign in</body></html>",
    "empty": b"",
    "retired": b"b:1\na:99\n",
    "other_separators": b"a=1\rA:1\r\n\r\nnobody:5",
    "long_code": b"a:100\r\ng:-1",
}.items():
    write("update_answer", name, body)

for name, data in {
    "query": b"username=user&pass=p%40ss&h[]=a&g[]=team&ip=10.0.0.5",
    "cp950": "使用者=名稱".encode("cp950"),
    "binary": bytes(range(256)),
    "base64": b"QWxhZGRpbjpvcGVuIHNlc2FtZQ==",
    "question": b"a=1?b=2",
}.items():
    write("codecs", name, data)

for name, data in {
    "quoted_file": b'10.0.0.5\0"C:\\Tools\\notify.exe" %IP',
    "lower_mark": b"10.0.0.5\r\n\0notify.exe %ip -v",
    "doubled_quote": b'\0"a""b" c',
    "server_text": b"<html>\0run.bat %IP",
    "single_quote": b"1.2.3.4\0'quoted file' %Ip",
    "unclosed": b'\0"unclosed %IP text',
}.items():
    write("split_command", name, data)

for name, data in {
    "update_head": b"\0GET /ravoupdate.php?request=abc HTTP/1.0\r\nHost: 127.0.0.1:8245\r\nUser-Agent: Ravo v2.1.5\r\n\r\n",
    "proxy_head": b"\0GET http://127.0.0.1:8245/list-hosts.php?request=x HTTP/1.0\r\n"
                  b"Proxy-Authorization: Basic dXNlcjpwYXNz\r\n\r\n",
    "address_head": b"\0GET /ip.php HTTP/1.0\n\n",
    "bad_head": b"\0GET\r\n\r\n",
    "accounts": b"\1# comment\r\naccount demo secret\nhosts demo team,alpha|team,beta|#,gamma|\n"
                b"account locked pw banned\nforce retired 99\naddress gamma 10.0.0.9\nlimit 20\n",
    "accounts_error": b"\1account\n",
}.items():
    write("refserver", name, data)

log = b"".join(b"[2026/12/12 10:00:%02d] line %d\r\n" % (i, i) for i in range(40))
for name, data in {
    "keep_some": struct.pack("<H", 100) + log,
    "keep_all": struct.pack("<H", 60000) + log,
    "keep_none": struct.pack("<H", 0) + log,
    "cp950_cut": struct.pack("<H", 3) + "中文".encode("cp950"),
}.items():
    write("log_trim", name, data)


def record(index, kind, data):
    return bytes([index, kind, len(data)]) + data


STRING, INTEGER, BOOL, BINARY = 0, 1, 2, 3
write("settings", "schedule_short", record(16, BOOL, b"\1\0\0\0") + record(17, BINARY, b"\0" * 30))
write("settings", "schedule_as_text", record(16, INTEGER, b"\1\0\0\0") + record(17, STRING, b"every hour"))
write("settings", "positions", record(12, INTEGER, struct.pack("<i", 99)) + record(13, INTEGER, struct.pack("<i", -7)))
write("settings", "texts_as_numbers",
      record(18, STRING, b"100") + record(14, INTEGER, b"\xff\xff\xff\xff") + record(7, BINARY, b"\x80"))
write("settings", "password_not_base64", record(1, STRING, b"%%%") + record(10, BINARY, b"\0\1"))


# The console target: a width byte (1 + 3 x the byte, in pixels), then an
# entry's markup, which is also tried as a name from the server.
def console(name, width, text):
    write("console", name, bytes([width]) + (text.encode("cp950") if isinstance(text, str) else text))


refresh = '<a name="refreshhosts" hint="按這裡可以重新整理主機清單         ">這裡</a>'
console("result_with_link", 120, "<img index=7> myhost: 沒有如此的主機, 按  " + refresh + " 重新整理主機清單.    ")
console("schedule_refusal", 90, "<img index=18> Access not allowed at this time due to scheduling, will retry at the "
        "top of the hour.  To change scheduling options, click <a name=schedulingoptions hint=\"Click here to edit "
        "your scheduling options.\">here</a>.")
console("service_notice", 60, "SERVICE: Started sucessfully.  Service will log to <font color=clGreen>"
        "C:\\R&amp;D &lt;x&gt;\\Service.log</font> and will not process updates while graphical version is running.")
console("follow_up", 40, "一旦您已經完成編輯您的主機, 請按 <a name=\"refreshhosts\" hint=\"按這裡可以重新整理您的主機清單, "
        "並取回您最近的主機清單.\">這裡</a> 重新整理上方的主機清單.")
console("hostile_link_name", 100, 'x<a name="altport" hint="h">y</a>z')
console("ampersands", 100, "a&b: go <a name=refreshhosts>here</a>; &copy; &lt;&gt;&amp;&nbsp; &#65; &")
console("colours", 100, "<font color=#00FF7f>a<font color=#0x00FF>b</font><font color=\"# 12345\">c</font></font>"
        "<FONT COLOR=clRed>d</font></font>")
console("images_and_breaks", 5, "<img 3><IMG Index='18'><img index=99999999999>a<br>b<br><img index=-1> <a>c</a>")
console("nested_brackets", 70, "x<y <a name=n hint='a > b'>l</a> <<img index=3>> a<")
console("tiny_width", 0, "一二三四五六七八九十 <a name=x>long-link-text-that-does-not-fit</a> tail")
# Long runs of "<" and "&" with nothing to close them: read in one pass.
console("unclosed_tags", 200, b"<" * 20000 + b"<a " * 5000)
console("unended_entities", 200, b"&x" * 10000 + b"&" * 10000)


def host_list(hosts, checked=b"", toggles=b""):
    """The host list target's input: the list, "Checked", the boxes turned over."""
    return hosts + b"\0" + checked + b"\0" + toggles


write("host_list", "hosts_and_groups", host_list(b"team,alpha|team,be-.ta|#,gamma|delta|", b"team|gamma|", b"\1\3\4\0"))
write("host_list", "no_stored_name_matches", host_list(b"alpha|beta|", b"gone|", b"\2"))
write("host_list", "same_name_twice", host_list(b"x|x|x,y|", b"x|", b"\3\4\1"))
write("host_list", "no_final_bar", host_list(b"a|b,c|d", b"d|b|"))
write("host_list", "empty_names", host_list(b"|,|#,||", b"||", b"\1\2\3"))
write("host_list", "cp950_names", host_list("主機,甲|功|".encode("cp950"), "功|".encode("cp950"), b"\2"))
