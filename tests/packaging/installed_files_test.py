#!/usr/bin/env python3
"""The files the package installs beside the programs agree with the programs.

Usage: installed_files_test.py VERSION Z7PANEL Z7SIM Z7D DATA_DIR APP_ID CMAKE BUILD_DIR [unittest args]
DATA_DIR is the build's packaging/ folder with the configured manual pages, desktop entry and
metainfo; BUILD_DIR is the build that CMAKE installs into a temporary folder.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

# An option as --help prints it and as a manual page shows it once "\-" is read as "-".
OPTION = re.compile(r"(?<![\w-])--[a-z][a-z0-9-]*")


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, timeout=30, **kwargs)


def no_display_env():
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(name, None)
    return env


# The programs with their manual pages.
def programs():
    return {"z7panel": (PANEL, "z7panel.1"), "z7sim": (SIM, "z7sim.1"), "z7d": (DAEMON, "z7d.8")}


class Programs(unittest.TestCase):

    def test_version_without_display(self):
        for name, (path, _) in programs().items():
            with self.subTest(program=name):
                r = run([path, "--version"], env=no_display_env())
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stdout, f"{name} {VERSION}\n")

    def test_manual_page_documents_every_option(self):
        for name, (path, page_name) in programs().items():
            with self.subTest(program=name):
                r = run([path, "--help"], env=no_display_env())
                self.assertEqual(r.returncode, 0, r.stderr)
                options = set(OPTION.findall(r.stdout))
                self.assertIn("--help", options)
                with open(os.path.join(DATA, page_name), encoding="utf-8") as f:
                    page = set(OPTION.findall(f.read().replace("\\-", "-")))
                self.assertEqual(sorted(options - page), [], f"options of {name} --help missing in {page_name}")


class Validators(unittest.TestCase):
    def test_manual_pages_render_without_warnings(self):
        env = dict(os.environ, LC_ALL="C.UTF-8")
        for name in ("z7panel.1", "z7sim.1", "z7d.8", "z7d.conf.5"):
            with self.subTest(page=name):
                r = run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", os.path.join(DATA, name)],
                        env=env)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stderr, "")

    def test_desktop_entry_and_metainfo(self):
        cases = [
            ["desktop-file-validate", os.path.join(DATA, f"{APP_ID}.desktop")],
            ["appstreamcli", "validate", "--no-net", os.path.join(DATA, f"{APP_ID}.metainfo.xml")],
        ]
        for args in cases:
            with self.subTest(tool=args[0]):
                r = run(args)
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)


def unit_settings(path):
    """The unit file's KEY=VALUE lines as {key: [values]}."""
    settings = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith(("#", ";", "[")):
                key, _, value = line.partition("=")
                settings.setdefault(key, []).append(value)
    return settings


def example_keys(path):
    """The {section: {key: value}} of an INI example, its comments left out."""
    sections, current = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith(("#", ";")):
                continue
            if line.startswith("["):
                current = sections.setdefault(line[1:-1], {})
            else:
                key, _, value = line.partition("=")
                current[key.strip()] = value.strip()
    return sections


def documented_keys(page_path):
    """The {section: {keys}} z7d.conf(5) describes: the .B entries of its tagged paragraphs under
    each .SH "[section]"."""
    sections, current, tagged = {}, None, False
    with open(page_path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            heading = re.fullmatch(r'\.SH "\[(\w+)\]"', line)
            if heading:
                current = sections.setdefault(heading.group(1), set())
            elif line.startswith(".SH"):
                current = None
            elif current is not None and tagged and line.startswith(".B "):
                current.add(line[3:].strip())
            tagged = line in (".TP", ".TQ")
    return sections


class Installed(unittest.TestCase):
    """What `cmake --install` puts where the package takes it from, and how the service's files fit
    the program."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="z7-installed-")
        cls.prefix = os.path.join(cls.tmp, "usr")
        r = run([CMAKE, "--install", BUILD, "--prefix", cls.prefix])
        if r.returncode != 0:
            raise RuntimeError(f"cmake --install failed: {r.stdout}{r.stderr}")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def path(self, relative):
        return os.path.join(self.prefix, relative)

    def test_service_files_are_installed(self):
        for relative in ("sbin/z7d", "lib/systemd/system/z7d.service", "lib/sysusers.d/z7d.conf",
                         "share/doc/z7panel/examples/z7d.conf", "share/doc/z7panel/examples/fleet.json",
                         "share/man/man8/z7d.8.gz", "share/man/man5/z7d.conf.5.gz"):
            with self.subTest(path=relative):
                self.assertTrue(os.path.isfile(self.path(relative)))
                self.assertGreater(os.path.getsize(self.path(relative)), 0)

    def test_nothing_outside_the_prefix(self):
        self.assertEqual(os.listdir(self.tmp), ["usr"])

    def test_unit_runs_the_installed_program_as_the_made_user(self):
        unit = unit_settings(self.path("lib/systemd/system/z7d.service"))
        r = run([DAEMON, "--help"])
        default_config = re.search(r"--config FILE\s+.*\(default (\S+)\)", r.stdout).group(1)
        [exec_start] = unit["ExecStart"]
        program, _, arguments = exec_start.partition(" ")
        # The package installs the prefix as /usr.
        self.assertTrue(program.startswith("/usr/"), program)
        self.assertTrue(os.path.isfile(self.path(program[len("/usr/"):])), f"{program} is not installed")
        self.assertEqual(arguments, f"--config {default_config}")
        with open(self.path("lib/sysusers.d/z7d.conf"), encoding="utf-8") as f:
            users = [line.split()[1] for line in f if line.startswith("u ")]
        self.assertEqual(users, unit["User"])
        # The serial lines: the group that owns them, and the device classes they belong to.
        self.assertIn("dialout", unit["SupplementaryGroups"])
        self.assertEqual(unit["DevicePolicy"], ["closed"])
        self.assertEqual(sorted(unit["DeviceAllow"]), ["char-ttyACM rw", "char-ttyS rw", "char-ttyUSB rw"])

    def test_example_configuration_is_valid_with_a_fleet_beside_it(self):
        examples = self.path("share/doc/z7panel/examples")
        work = tempfile.mkdtemp(prefix="z7d-etc-")
        self.addCleanup(shutil.rmtree, work)
        with open(os.path.join(examples, "fleet.json"), encoding="utf-8") as f:
            fleet = json.load(f)
        # The fleet's reader checks a serial port's path without opening it.
        for number, line in enumerate(fleet["lines"]):
            if not line["port"].startswith("tcp://"):
                line["port"] = os.path.join(work, f"ttyFAKE{number}")
        with open(os.path.join(work, "fleet.json"), "w", encoding="utf-8") as f:
            json.dump(fleet, f)
        with open(os.path.join(examples, "z7d.conf"), encoding="utf-8") as f:
            text = f.read()
        text, count = re.subn(r"(?m)^file=.*$", "file=fleet.json", text)
        self.assertEqual(count, 1, "the example has not exactly one file= line")
        config = os.path.join(work, "z7d.conf")
        with open(config, "w", encoding="utf-8") as f:
            f.write(text)
        r = run([DAEMON, "--check-config", config])
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        devices = sum(len(line["devices"]) for line in fleet["lines"])
        self.assertIn(f"valid: {devices} devices on {len(fleet['lines'])} lines", r.stdout)

    def test_example_shows_every_documented_key_with_commands_off(self):
        example = example_keys(self.path("share/doc/z7panel/examples/z7d.conf"))
        documented = documented_keys(os.path.join(DATA, "z7d.conf.5"))
        self.assertEqual({s: set(keys) for s, keys in example.items()}, documented)
        self.assertEqual(example["mqtt"]["commands"], "off")


if __name__ == "__main__":
    VERSION, PANEL, SIM, DAEMON, DATA, APP_ID, CMAKE, BUILD = sys.argv[1:9]
    unittest.main(argv=[sys.argv[0]] + sys.argv[9:], verbosity=2)
