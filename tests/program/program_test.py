#!/usr/bin/env python3
"""The quilmet program run as a user runs it: on a terminal, through pipes,
with a hostile TMPDIR, with log names that cannot be written, interrupted.

QUILMET_PROGRAM names the program, QUILMET_RUNNER the emulator that runs it
(empty when the kernel runs 32-bit programs). Each test gets a temporary
folder of its own as TMPDIR and a current folder of its own, and checks that
the run leaves nothing behind in the temporary folder.
"""
import fcntl
import os
import pty
import select
import shutil
import signal
import stat
import struct
import subprocess
import tempfile
import termios
import time
import unittest

PROGRAM = os.path.abspath(os.environ.get("QUILMET_PROGRAM", "build/check/quilmet"))
RUNNER = os.environ.get("QUILMET_RUNNER", "")
PROMPT = b"- Press any key to continue -"


def command(*args):
    return ([RUNNER] if RUNNER else []) + [PROGRAM, *args]


class ProgramCase(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="quilmet-test-")
        self.tmp = os.path.join(self.root, "tmp")
        self.cwd = os.path.join(self.root, "cwd")
        os.mkdir(self.tmp)
        os.mkdir(self.cwd)
        self.env = {k: v for k, v in os.environ.items() if not k.startswith(("QUILMET_", "ASAN_", "UBSAN_"))}
        self.env["TMPDIR"] = self.tmp
        self.check_tmp_left_empty = True

    def tearDown(self):
        try:
            if self.check_tmp_left_empty and os.path.isdir(self.tmp):
                self.assertEqual(os.listdir(self.tmp), [], "the run left files in TMPDIR")
        finally:
            shutil.rmtree(self.root, ignore_errors=True)

    def describe(self, text):
        path = os.path.join(self.root, "machine.toml")
        with open(path, "w") as f:
            f.write(text)
        self.env["QUILMET_MACHINE"] = path

    def run_program(self, *args, env=None, stdout=subprocess.PIPE, timeout=60):
        return subprocess.run(command(*args), cwd=self.cwd, env=env or self.env, stdout=stdout,
                              stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=timeout)

    def cwd_entries(self):
        return sorted(os.listdir(self.cwd))


class Terminal:
    """The program on a pseudo-terminal of the given size, as its controlling terminal."""

    def __init__(self, case, args, rows, columns=80):
        self.master, self.slave = pty.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

        def controlling_terminal():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.process = subprocess.Popen(command(*args), cwd=case.cwd, env=case.env, stdin=self.slave,
                                        stdout=self.slave, stderr=self.slave, preexec_fn=controlling_terminal)
        self.output = b""

    def read_until(self, marker, count=1, timeout=30):
        deadline = time.monotonic() + timeout
        while self.output.count(marker) < count:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"no {marker!r} x{count} in {self.output[-400:]!r}")
            # The terminal stays open on our side, so a program that has
            # ended shows as silence: look for the end between reads rather
            # than wait out the whole time.
            ready, _, _ = select.select([self.master], [], [], min(left, 0.1))
            if ready:
                try:
                    self.output += os.read(self.master, 4096)
                except OSError:
                    raise AssertionError(f"terminal closed before {marker!r}: {self.output[-400:]!r}")
            elif self.process.poll() is not None:
                self.drain(0.05)
                if self.output.count(marker) < count:
                    raise AssertionError(f"the program ended before {marker!r} x{count}: {self.output[-400:]!r}")

    def drain(self, seconds):
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return
            ready, _, _ = select.select([self.master], [], [], left)
            if not ready:
                return
            try:
                data = os.read(self.master, 4096)
            except OSError:
                return
            if not data:
                return
            self.output += data

    def send(self, data):
        os.write(self.master, data)

    def wait(self, timeout=30):
        deadline = time.monotonic() + timeout
        while self.process.poll() is None:
            if time.monotonic() > deadline:
                self.process.kill()
                raise AssertionError(f"the program did not end: {self.output[-400:]!r}")
            self.drain(0.05)
        return self.process.returncode

    def mode(self):
        return termios.tcgetattr(self.slave)[3]

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        os.close(self.master)
        os.close(self.slave)


class SandboxTest(ProgramCase):
    def test_commands_that_need_no_machine_folder_run_with_any_tmpdir(self):
        a_file = os.path.join(self.root, "a-file")
        open(a_file, "w").close()
        for tmpdir in [None, "", os.path.join(self.root, "missing"), a_file]:
            env = dict(self.env)
            if tmpdir is None:
                del env["TMPDIR"]
            else:
                env["TMPDIR"] = tmpdir
            for args in [["-VER"], ["-h"], ["-EXP"]]:
                with self.subTest(tmpdir=tmpdir, args=args):
                    result = self.run_program(*args, env=env)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertNotIn(b"quilmet:", result.stderr)

    def test_a_sandbox_that_cannot_be_made_is_a_clear_error_that_removes_nothing(self):
        # A folder too deep for one more name: making the sandbox in it fails.
        deep = self.tmp
        while len(deep) < 4085:
            deep = os.path.join(deep, "d" * min(200, 4085 - len(deep)))
        os.makedirs(deep)
        # A name that long cannot be opened whole: reach the file from its folder.
        folder = os.open(deep, os.O_RDONLY | os.O_DIRECTORY)
        self.addCleanup(os.close, folder)
        with open(os.open("user-file", os.O_WRONLY | os.O_CREAT, dir_fd=folder), "w") as f:
            f.write("mine")
        a_file = os.path.join(self.root, "a-file")
        open(a_file, "w").close()
        for tmpdir in [deep, os.path.join(self.root, "missing"), a_file]:
            with self.subTest(tmpdir=tmpdir[:60]):
                env = dict(self.env, TMPDIR=tmpdir)
                result = self.run_program("-FWSTS", env=env)
                self.assertEqual(result.returncode, 1)
                self.assertIn(b"quilmet: cannot create the machine's folder in", result.stderr)
        with open(os.open("user-file", os.O_RDONLY, dir_fd=folder)) as f:
            self.assertEqual(f.read(), "mine")
        shutil.rmtree(os.path.join(self.tmp, "d" * 200))

    def test_a_prepared_folder_is_never_used_and_the_run_leaves_nothing(self):
        decoy = os.path.join(self.tmp, "quilmet-machine-1")
        os.makedirs(os.path.join(decoy, "C", "Windows", "System32"))
        target = os.path.join(self.root, "target.sys")
        with open(target, "w") as f:
            f.write("untouched")
        os.symlink(target, os.path.join(decoy, "C", "Windows", "System32", "drivers"))
        with open(os.path.join(decoy, "other"), "w") as f:
            f.write("other")
        result = self.run_program("-FWSTS")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(os.listdir(self.tmp), ["quilmet-machine-1"])
        with open(target) as f:
            self.assertEqual(f.read(), "untouched")
        self.assertTrue(os.path.exists(os.path.join(decoy, "other")))
        shutil.rmtree(decoy)


class SignalTest(ProgramCase):
    def test_a_signal_at_the_paging_prompt_cleans_up_and_ends_the_process(self):
        # Before start-up (the help screen) and after it (the machine's folder exists).
        started = ["-TACTOR", "-SensorInfo", "-VERBOSE", "-PAGE"]
        cases = [
            # (arguments, how the user ends it, the signal that ends the process)
            (["-h", "-PAGE"], "ctrl-c", signal.SIGINT),
            (started, "ctrl-c", signal.SIGINT),
            (started, signal.SIGTERM, signal.SIGTERM),
            (started, signal.SIGHUP, signal.SIGHUP),
        ]
        for args, how, ending in cases:
            with self.subTest(args=args, how=how):
                terminal = Terminal(self, args, rows=4)
                try:
                    terminal.read_until(PROMPT)
                    if how == "ctrl-c":
                        terminal.send(b"\x03")
                    else:
                        terminal.process.send_signal(how)
                    self.assertEqual(terminal.wait(), -ending)
                    mode = terminal.mode()
                    self.assertTrue(mode & termios.ECHO and mode & termios.ICANON, "terminal left without echo")
                    self.assertEqual(os.listdir(self.tmp), [])
                finally:
                    terminal.close()

    def test_an_arrow_key_is_one_key_press(self):
        counts = {}
        endings = {}
        for name, key in [("enter", b"\r"), ("arrow", b"\x1b[A"), ("function", b"\x1b[15~")]:
            terminal = Terminal(self, ["-h", "-PAGE"], rows=7)
            try:
                prompts = 0
                while True:
                    try:
                        terminal.read_until(PROMPT, prompts + 1, timeout=10)
                    except AssertionError:
                        break
                    prompts += 1
                    terminal.send(key)
                endings[name] = terminal.wait()
                counts[name] = prompts
            finally:
                terminal.close()
        self.assertGreater(counts["enter"], 1)
        self.assertEqual(counts["arrow"], counts["enter"])
        self.assertEqual(counts["function"], counts["enter"])
        self.assertEqual(endings["arrow"], endings["enter"])

    def test_a_closed_output_is_a_failed_write_not_the_end(self):
        normal = self.run_program("-TACTOR", "-SensorInfo")
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            closed = self.run_program("-TACTOR", "-SensorInfo", stdout=write_end)
        finally:
            os.close(write_end)
        self.assertEqual(closed.returncode, normal.returncode)
        # A reader that has gone wants no more: that is no lost output to report.
        self.assertEqual(closed.stderr, b"")


class NamedFilesTest(ProgramCase):
    def test_a_verbose_log_goes_where_the_user_named_it(self):
        elsewhere = os.path.join(self.root, "elsewhere")
        os.mkdir(elsewhere)
        os.mkdir(os.path.join(self.cwd, "sub"))
        for name, where in [(os.path.join(elsewhere, "v.log"), os.path.join(elsewhere, "v.log")),
                            ("sub/v.log", os.path.join(self.cwd, "sub", "v.log")),
                            ("C:\\v.log", os.path.join(self.cwd, "C:\\v.log"))]:
            with self.subTest(name=name):
                result = self.run_program("-VERBOSE", name, "-FWSTS")
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(where, "rb") as f:
                    self.assertIn(b"FW Status Register1", f.read())

    def test_a_log_name_that_cannot_be_created_creates_nothing(self):
        for name in ["nodir/x.log", "newdir/", "../../nowhere/x/v.log", os.path.join(self.root, "no", "v.log")]:
            with self.subTest(name=name):
                result = self.run_program("-VERBOSE", name, "-FWSTS")
                self.assertEqual(result.returncode, 1)
                self.assertIn(b"Error 80: Fail to create verbose log file " + name.encode(), result.stdout)
                self.assertEqual(self.cwd_entries(), ["error.log"])
                self.assertEqual(sorted(os.listdir(self.root)), ["cwd", "tmp"])

    def test_a_log_that_cannot_be_written_is_reported_and_fails_the_run(self):
        os.mkdir(os.path.join(self.cwd, "error.log"))
        cases = [
            (["-VERBOSE", "/dev/full", "-FWSTS"], b"Error 15: Error occurred while writing to the file \"/dev/full\""),
            (["-bogus"], b"Error 13: An unknown error occurred while opening the file \"error.log\""),
        ]
        for args, report in cases:
            with self.subTest(args=args):
                result = self.run_program(*args)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.count(report), 1, result.stderr)

    def test_the_verbose_log_may_be_the_error_log(self):
        result = self.run_program("-VERBOSE", "error.log")
        self.assertEqual(result.returncode, 0)
        with open(os.path.join(self.cwd, "error.log"), "rb") as f:
            log = f.read()
        self.assertNotIn(b"\0", log)
        self.assertIn(b"Arvane(R) Quilmet Version", log)
        self.assertEqual(log.count(b"\nBIOS Version "), 1)

    def test_the_error_log_is_never_created_through_a_link(self):
        target = os.path.join(self.root, "target")
        with open(target, "w") as f:
            f.write("untouched")
        os.symlink(target, os.path.join(self.cwd, "error.log"))
        result = self.run_program("-bogus")
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"Error 13", result.stderr)
        with open(target) as f:
            self.assertEqual(f.read(), "untouched")


class DescribedConsoleTest(ProgramCase):
    def test_the_description_console_applies_when_output_is_not_a_terminal(self):
        self.describe("[console]\nctrl_handler_fails = true\n")
        result = self.run_program("-FWSTS")
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"Error 3: Internal Error. Unexpected error occurred", result.stdout)

        self.describe("[console]\nis_console = true\nrows = 5\ncolumns = 80\nkeys = \"xxxxxxxxxxxxxxxxxxxxxxxx\"\n")
        result = self.run_program("-h")
        self.assertEqual(result.returncode, 0)
        self.assertIn(PROMPT, result.stdout)

    def test_without_a_console_section_piped_output_is_plain(self):
        result = self.run_program("-bogus")
        self.assertNotIn(b"\x1b[", result.stdout)

    def test_output_that_cannot_be_written_fails_the_run(self):
        with open("/dev/full", "wb") as full:
            result = self.run_program("-FWSTS", stdout=full)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, b"\nError 56: Printf function failed \n")
        self.describe("[console]\nwrite_fails = true\n")
        for args in [["-VER"], ["-FWSTS"]]:
            with self.subTest(args=args):
                result = self.run_program(*args)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.stderr, b"\nError 56: Printf function failed \n")


class DescriptionFileTest(ProgramCase):
    def test_a_description_that_is_no_regular_file_is_a_clear_error(self):
        fifo = os.path.join(self.root, "fifo")
        os.mkfifo(fifo)
        for name in [self.root, "/dev/zero", fifo]:
            with self.subTest(name=name):
                env = dict(self.env, QUILMET_MACHINE=name)
                result = self.run_program("-FWSTS", env=env, timeout=30)
                self.assertEqual(result.returncode, 1)
                self.assertIn(b"quilmet: machine description: " + name.encode(), result.stderr)


if __name__ == "__main__":
    unittest.main()
