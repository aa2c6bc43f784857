#!/usr/bin/env python3
"""quorvane-host --web in a real headless browser: Debian's chromium through
chromedriver and Selenium, against a host on a line of the test's own and a master on
its other end.

    web_page_test.py CASE --work DIR --master PROGRAM [--master-port DEVICE] -- HOST ARGS...

The host command runs as given, with --web 127.0.0.1:0 (or the case's address) added;
without --master-port the host's "listening on" line names the master's port (--pty).
Every wait is on the host's output, on a process or on the page, each under a
deadline that only keeps a broken run from hanging. Each run has its own profile
folder and ports: the host binds port 0 and prints its own, chromedriver's is picked
by Selenium and tried again should another program take it first.
"""
import argparse
import os
import queue
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

DEADLINE = 60


class Failed(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failed(what)


def until(what, probe, deadline=DEADLINE):
    """Waits for probe() to give a true value, looking again as the page updates."""
    end = time.monotonic() + deadline
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > end:
            raise Failed("waited in vain for " + what)
        time.sleep(0.05)  # one look per page update or so; the deadline is the bound


class Host:
    """The host as a process: its stdout lines in a queue, its stderr kept."""

    def __init__(self, argv, work):
        self.err_path = os.path.join(work, "host.err")
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=open(self.err_path, "wb"))
        self.lines = queue.Queue()
        self.seen = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.proc.stdout:
            self.lines.put(raw.decode("utf-8", "replace").rstrip("\r\n"))
        self.lines.put(None)

    def line_matching(self, pattern, deadline=DEADLINE):
        end = time.monotonic() + deadline
        while True:
            try:
                line = self.lines.get(timeout=max(0.01, end - time.monotonic()))
            except queue.Empty:
                raise Failed("no host line like %r; seen: %r" % (pattern, self.seen[-5:]))
            if line is None:
                raise Failed("the host ended (%s) before a line like %r; seen %r, stderr %r"
                             % (self.proc.wait(), pattern, self.seen[-5:], self.stderr()))
            self.seen.append(line)
            m = re.search(pattern, line)
            if m:
                return m

    def stderr(self):
        with open(self.err_path, encoding="utf-8", errors="replace") as f:
            return f.read().replace("\r", "")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGINT)
            try:
                self.proc.wait(DEADLINE)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        return self.proc.returncode


def master(args, *command):
    out = subprocess.run([args.master, "--port", args.master_port, "--timeout", "3000", *command],
                         capture_output=True, timeout=DEADLINE)
    return out.returncode, out.stdout.decode().replace("\r", "").strip()


def browser(work):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    chromium = os.environ.get("QUORVANE_CHROMIUM") or shutil.which("chromium")
    driver_path = os.environ.get("QUORVANE_CHROMEDRIVER") or shutil.which("chromedriver")
    check(chromium and driver_path, "no chromium or chromedriver on PATH")
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--window-size=1400,1100", "--user-data-dir=" + tempfile.mkdtemp(dir=work, prefix="profile-")):
        options.add_argument(flag)
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium will not start as root without it
    for attempt in range(3):
        try:
            return webdriver.Chrome(service=Service(executable_path=driver_path, port=0), options=options)
        except Exception as e:  # the port Selenium picked was taken meanwhile
            if attempt == 2:
                raise Failed("chromedriver did not start: %s" % e)


def start_host(args, web):
    host = Host(args.host + ["--web", web], args.work)
    url = host.line_matching(r"page on (http://[0-9.:]+/)").group(1)
    port = host.line_matching(r"listening on (.*)$").group(1).strip('"')
    if not args.master_port:
        args.master_port = port
    return host, url


def text(page, element_id):
    """An element's text read in the page: the page rebuilds some of them at each update."""
    return page.execute_script("const e = document.getElementById(arguments[0]); return e ? e.textContent : '';",
                               element_id)


def log_lines(page):
    return page.execute_script("return [...document.querySelectorAll('#log div')].map(d => d.textContent);")


def log_with(page, text):
    return until("a log line with %r" % text, lambda: [l for l in log_lines(page) if text in l])[-1]


def register(page, name):
    return page.execute_script("return document.getElementById(arguments[0]).cells[1].textContent;", "reg-" + name)


def open_page(work, url):
    page = browser(work)
    page.get(url)
    until("the page live", lambda: text(page, "link") == "live")
    return page


def control(page, button_id, expect):
    page.find_element("id", button_id).click()
    return until("the answer %r" % expect, lambda: expect in text(page, "answer"))


def case_exchange(args, host, url, page):
    """The master's RTV1 in the log and its value on the plot, as read."""
    status, out = master(args, "RTV1")
    check(status == 0, "RTV1: status %d, %r" % (status, out))
    value = re.fullmatch(r"RTV1 temperature (-?[0-9.]+) °C", out).group(1)
    host.line_matching(r'"RTV1\\r\\n" -> ')
    reply = ("-" if value.startswith("-") else "+") + "%04.1f C$" % abs(float(value))
    line = log_with(page, '"RTV1\\r\\n" -> "%s\\r\\n"' % reply)
    check("bit 22 RTV1 handled" in line, "the log line lacks the register written: %r" % line)
    if args.simulated:
        until("the RTV1 temperature on the plot",
                       lambda: text(page, "legend-rtv1").endswith(" %s °C" % value))
        points = page.execute_script("return plotted(1).map(p => p[1].toFixed(1));")
        check(value in points, "%s not among the plotted RTV1 points %r" % (value, points[-5:]))
        screenshot(args, page)
    else:
        check(page.find_element("id", "plots").get_attribute("hidden") is not None, "plots shown without --simulate")
        check(register(page, "rtv1_temperature") == value, "the register table disagrees with the master")


def screenshot(args, page):
    """The unit started, a set value refused and one taken: the page as the curves move."""
    for command in (["STR1"], ["SET1", "95.0"], ["SET1", "45.0"]):
        status, out = master(args, *command)
        check(status == 0, "%s: status %d, %r" % (command, status, out))
        if command[-1] == "95.0":  # refused: the refused-set alarm on its lane until one is taken
            log_with(page, "set value 95.0 refused")
            until("alarm_3 on the plot", lambda: "alarm_3" in text(page, "legend-alarms"))
    log_with(page, "set value 45.0 taken")
    until("the temperature on its way to 45.0", lambda: float(text(page, "legend-rtv1").split()[2]) > 35)
    shot = os.path.join(args.artefacts, "web-page-%s.png" % args.case)
    page.save_screenshot(shot)
    with open(shot, "rb") as f:
        check(f.read(8) == b"\x89PNG\r\n\x1a\n", "the screenshot is no PNG")
    print("screenshot: " + shot)


def case_gate(args, host, url, page):
    """The gate closed from the page: the next RTV1 goes unanswered, and the log says why."""
    control(page, "gate-close", "gate closed")
    host.line_matching(r"set bit 100 responder gate = 0")
    until("the gate shown closed", lambda: register(page, "gate") == "0")
    check("changed" in page.find_element("id", "reg-gate").get_attribute("class"), "the gate's change is not marked")
    status, out = master(args, "RTV1")
    check(status == 1, "RTV1 through a closed gate: status %d, %r" % (status, out))
    log_with(page, '"RTV1\\r\\n" -> no reply (gate closed: bit 100 = 0, not 1)')
    control(page, "gate-open", "gate open")
    status, out = master(args, "RTV1")
    check(status == 0, "RTV1 after the gate opened again: status %d, %r" % (status, out))
    # A register set from the page's form, and an operation the host has not.
    page.find_element("id", "assign").send_keys("set_value=12.5")
    control(page, "set", "set word 20 set value = 12.5")
    host.line_matching(r"set word 20 set value = 12\.5$")
    until("the set value in the table", lambda: register(page, "set_value") == "12.5")
    page.find_element("id", "operation").send_keys("frobnicate 3")
    control(page, "run", "ignored 'frobnicate 3': use 'word N=V'")
    check("refused" in page.find_element("id", "answer").get_attribute("class"), "a refusal not shown as one")


def case_token(args, host, url, page):
    """A POST from the page without the token, or with another, changes nothing."""
    for headers in ("{}", "{'X-Quorvane-Token': '0123456789abcdef0123456789abcdef'}"):
        answer = page.execute_async_script(
            "const done = arguments[0];"
            "fetch('/control', {method: 'POST', headers: %s, body: 'gate closed'})"
            ".then(r => r.text().then(t => done([r.status, t])), e => done([0, String(e)]));" % headers)
        check(answer[0] == 403, "a POST with headers %s: %r" % (headers, answer))
    control(page, "gate-open", "gate open")  # with the page's own token: taken
    host.line_matching(r"set bit 100 responder gate = 1")
    check(not [l for l in host.seen if "gate = 0" in l], "a refused POST closed the gate: %r" % host.seen)
    status, out = master(args, "RTV1")
    check(status == 0, "RTV1: status %d, %r" % (status, out))


def case_fault(args, host, url, page):
    """A fault set from the page drops the next reply, and the log and the header say so."""
    until("no fault in the header", lambda: text(page, "status") == "no faults")
    page.find_element("id", "fault").send_keys("drop")
    control(page, "fault-set", "faults: drop")
    until("the fault in the header", lambda: text(page, "status").startswith("faults: drop"))
    status, out = master(args, "RTV1")
    check(status == 1, "RTV1 with its reply dropped: status %d, %r" % (status, out))
    line = log_with(page, '"RTV1\\r\\n" -> "+23.4 C$\\r\\n" dropped (fault drop')
    check(page.execute_script("return [...document.querySelectorAll('#log div.fault')].length") > 0,
          "the dropped reply's line is not marked as a fault: %r" % line)
    control(page, "fault-off", "faults off")
    until("the faults gone from the header", lambda: text(page, "status") == "no faults")
    status, out = master(args, "RTV1")
    check(status == 0 and out == "RTV1 temperature 23.4 °C", "RTV1 after the faults went: %d, %r" % (status, out))


def case_force(args, host, url, page):
    """An alarm forced from the page: the register, the plot's lane and the master's RAM1 see it."""
    from selenium.webdriver.support.ui import Select
    Select(page.find_element("id", "alarm")).select_by_visible_text("alarm_2")
    control(page, "force-1", "alarm_2 forced to 1")
    host.line_matching(r"alarm_2 forced to 1$")
    until("alarm_2 set in the table", lambda: register(page, "alarm_2") == "1")
    until("alarm_2 on its lane", lambda: "alarm_2" in text(page, "legend-alarms"))
    status, out = master(args, "RAM1")
    check(status == 0 and "alarm 2" in out, "RAM1 with alarm_2 forced: %d, %r" % (status, out))
    control(page, "release", "alarm_2 released")
    until("alarm_2 clear in the table", lambda: register(page, "alarm_2") == "0")


def raw(port, request):
    with socket.create_connection(("127.0.0.1", port), timeout=DEADLINE) as s:
        s.sendall(request)
        answer = b""
        while True:
            chunk = s.recv(4096)
            if not chunk:
                return answer.decode("latin-1")
            answer += chunk


def case_refusals(args, host, url, page):
    """Bytes that are no HTTP, a foreign Host: 4xx, and the host serves on."""
    port = int(url.rsplit(":", 1)[1].strip("/"))
    for request, status in ((b"\x16\x03\x01 not HTTP\r\n\r\n", "400"),
                            (b"GET / HTTP/1.1\r\nHost: rebound.example:%d\r\nConnection: close\r\n\r\n" % port, "421")):
        answer = raw(port, request)
        check(answer.startswith("HTTP/1.1 " + status), "%r: %r" % (request, answer[:80]))
    case_exchange(args, host, url, page)


def case_port_in_use(args):
    with socket.socket() as busy:
        busy.bind(("127.0.0.1", 0))
        busy.listen()
        port = busy.getsockname()[1]
        host = Host(args.host + ["--web", "127.0.0.1:%d" % port], args.work)
        status = host.proc.wait(DEADLINE)
        err = host.stderr().strip().split("\n")
        check(status == 2, "exit status %d, stderr %r" % (status, err))
        check(len(err) == 1 and err[0].startswith("quorvane-host: cannot serve the page on 127.0.0.1:%d: " % port),
              "stderr %r" % err)


def case_exposed(args):
    host, url = start_host(args, "0.0.0.0:0")
    check(url.startswith("http://127.0.0.1:"), "served at %r" % url)
    try:
        check([l for l in host.seen if "anyone who can reach that address can drive the unit" in l],
              "no word on who can drive the unit: %r" % host.seen)
        port = int(url.rsplit(":", 1)[1].strip("/"))
        check(raw(port, b"GET /state HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nConnection: close\r\n\r\n" % port)
              .startswith("HTTP/1.1 200"), "the state by our address")
    finally:
        check(host.stop() == 0, "the host's exit status after SIGINT: %r" % host.stderr())


CASES = {"exchange": case_exchange, "gate": case_gate, "token": case_token, "refusals": case_refusals,
         "fault": case_fault, "force": case_force}
HEADLESS = {"port-in-use": case_port_in_use, "exposed": case_exposed}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES) + sorted(HEADLESS))
    parser.add_argument("--work", required=True)
    parser.add_argument("--artefacts", required=True)
    parser.add_argument("--master", required=True)
    parser.add_argument("--master-port")
    split = sys.argv.index("--") if "--" in sys.argv else len(sys.argv)
    args = parser.parse_args(sys.argv[1:split])
    args.host = sys.argv[split + 1:]
    args.simulated = "--simulate" in args.host
    os.makedirs(args.artefacts, exist_ok=True)
    args.work = tempfile.mkdtemp(dir=os.makedirs(args.work, exist_ok=True) or args.work, prefix=args.case + "-")
    host = page = None
    try:
        if args.case in HEADLESS:
            HEADLESS[args.case](args)
        else:
            host, url = start_host(args, "127.0.0.1:0")
            page = open_page(args.work, url)
            CASES[args.case](args, host, url, page)
            # The token case's refused POSTs are the only errors a page may log.
            errors = [e for e in page.get_log("browser") if e["level"] == "SEVERE" and
                      not (args.case == "token" and "/control" in e["message"] and " 403 " in e["message"])]
            check(not errors, "the page logged errors: %r" % errors)
    except Failed as e:
        print("FAIL (%s): %s" % (args.case, e), file=sys.stderr)
        if host:
            print("host said: %r\nhost stderr: %r" % (host.seen[-10:], host.stderr()), file=sys.stderr)
        return 1
    finally:
        if page:
            page.quit()
        if host:
            host.stop()
        shutil.rmtree(args.work, ignore_errors=True)
    print("ok: %s" % args.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
