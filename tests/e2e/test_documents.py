"""The configuration documents as an author meets them: every example and fixture is
accepted by schema/corvane.xsd (checked with xmllint, the validator of Debian's
libxml2-utils), loads in corvane.exe (/q /DisplayConfig) and holds nothing the loader
does not read (corvane-pack /Validate /Strict); and the schema's value types accept what
the loader accepts and refuse what it would refuse."""
import glob
import os
import shutil
import subprocess
import tempfile
import unittest

from harness import BIN, WINE_RUN, run_wine, windows_path

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCHEMA = os.path.join(ROOT, "schema", "corvane.xsd")
PACK = os.path.join(BIN, "corvane-pack.exe")
# Documents that are not meant to be valid, with the reason.
NOT_VALID = {
    "tests/fixtures/config/broken.xml": "malformed on purpose, for the loader's parse error",
}
# Files an example's author builds before packing, as its comments say: the document is
# checked in a copy of its folder where they have been built (wixl -o NAME product.wxs).
BUILT_BY_THE_AUTHOR = {
    "examples/demo/configuration.xml": ["CorvaneDemo.msi"],
    "examples/msi-product/configuration.xml": ["MyProduct.msi"],
}
# Documents whose configurations fit one locale only: run under it (Wine takes the user's
# locale from the environment).
LOCALE = {
    "tests/fixtures/config/good.xml": "fr_FR.UTF-8",
}


def documents():
    """Every configuration document below examples/ and tests/fixtures/, relative to the tree."""
    found = []
    for pattern in ("examples/**/*.xml", "tests/fixtures/**/*.xml"):
        for path in glob.glob(os.path.join(ROOT, pattern), recursive=True):
            with open(path, "rb") as f:
                if b"<configurations" in f.read():
                    found.append(os.path.relpath(path, ROOT))
    return sorted(found)


def xmllint(path):
    return subprocess.run(["xmllint", "--noout", "--schema", SCHEMA, path], capture_output=True, text=True)


def validate_strict(path):
    return subprocess.run([WINE_RUN, PACK, "/Validate", "/Strict", "/Config", windows_path(path)],
                          capture_output=True, text=True, stdin=subprocess.DEVNULL)


class Documents(unittest.TestCase):

    def test_every_example_and_fixture_validates_and_loads(self):
        found = documents()
        self.assertIn("examples/msi-product/configuration.xml", found)
        for name in found:
            if name in NOT_VALID:
                continue
            with self.subTest(name):
                path = os.path.join(ROOT, name)
                result = xmllint(path)
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(path, encoding="utf-8-sig") as f:
                    self.assertIn('xsi:noNamespaceSchemaLocation="', f.read(), "editors find the schema")
                with tempfile.TemporaryDirectory() as copy:
                    checked = path
                    if name in BUILT_BY_THE_AUTHOR:
                        folder = os.path.join(copy, "example")
                        shutil.copytree(os.path.dirname(path), folder)
                        for package in BUILT_BY_THE_AUTHOR[name]:
                            subprocess.run(["wixl", "-o", package, "product.wxs"], cwd=folder, check=True,
                                           capture_output=True)
                        checked = os.path.join(folder, os.path.basename(path))
                    result = validate_strict(checked)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                env = dict(os.environ, LC_ALL=LOCALE[name]) if name in LOCALE else None
                run = run_wine(os.path.join(BIN, "tests", "launch.exe"), os.path.join(BIN, "corvane.exe"), "/q",
                               "/DisplayConfig", "/ConfigFile", windows_path(path), env=env, timeout=60)
                self.assertIn("exit=0", run.stdout)


def document(root="", configuration="", body=""):
    return ('<configurations %s><schema version="2.0.3704.0" /><configuration type="install" %s>%s'
            '</configuration></configurations>' % (root, configuration, body))


def component(attributes="", body=""):
    return '<component type="cmd" id="c" command="cmd /c exit 0" %s>%s</component>' % (attributes, body)


def check(attributes):
    return document(body=component(body='<installedcheck type="check_registry_value" rootkey="HKEY_CURRENT_USER" '
                          'path="Software\\Corvane Tests" %s />' % attributes))


class SchemaValues(unittest.TestCase):
    """Each case is one document: whether the schema accepts it. corvane-pack /Validate
    /Strict must agree: an accepted one loads with nothing unread and no invalid value, a
    refused one is refused with its place."""

    CASES = [
        ("boolean in any letter case", document(root='log_enabled="TRUE"'), True),
        ("boolean yes", document(root='log_enabled="yes"'), False),
        ("expanded boolean from a variable", document(configuration='supports_uninstall="%SETUP_REMOVABLE%"'), True),
        ("root booleans are not expanded", document(root='log_enabled="%LOG%"'), False),
        ("a position", document(configuration='dialog_position="10, 20, 300, 400"'), True),
        ("a position of three numbers", document(configuration='dialog_position="10,20,300"'), False),
        ("an OS list", document(configuration='os_filter="winXPsp2,winXPsp3"'), True),
        ("an OS exclusion", document(configuration='os_filter="!win2000"'), True),
        ("inclusion and exclusion", document(configuration='os_filter="winXP,!winME"'), False),
        ("a blank after the comma", document(configuration='os_filter="winXP, winVista"'), False),
        ("an OS bound", document(configuration='os_filter_min="winXPsp2"'), True),
        ("an unknown OS bound", document(configuration='os_filter_min="winNT5"'), False),
        ("locales with a blank", document(configuration='lcid_filter="1033, 1036"'), True),
        ("a blank before !", document(configuration='lcid_filter="1033, !1036"'), False),
        ("processors mixed", document(configuration='processor_architecture_filter="x86,!x64"'), True),
        ("processor in capitals", document(configuration='processor_architecture_filter="X64"'), False),
        ("x64 with its emulation on arm64", document(configuration='processor_architecture_filter="x64,arm64"'), True),
        ("arm64 in capitals", document(configuration='processor_architecture_filter="ARM64"'), False),
        ("default button in capitals", document(configuration='dialog_default_button="Install"'), False),
        ("a misspelt attribute", document(configuration='dialog_captoin="Setup"'), False),
        ("component type in capitals", document(body='<component type="MSI" />'), False),
        ("return codes", document(body=component('returncodes_success="0,3010,!1" returncodes_reboot="all"')), True),
        ("return codes with a blank", document(body=component('returncodes_success="0, 3010"')), False),
        ("a note on a component", document(body=component('note="mine"')), False),
        ("a comparison", check('fieldname="v" fieldtype="REG_SZ" comparison="version_ge" wowoption="wow64_64"'), True),
        ("an unknown comparison", check('comparison="greater"'), False),
        ("an unknown registry type", check('fieldtype="REG_QWORD"'), False),
        ("operator in lower case", document(body=component(body='<installedcheckoperator type="and" />')), False),
        ("a control without check", document(body='<control type="label" font_size="8" />'), False),
        ("a font size of 8.5", document(body='<control type="label" check="display" font_size="8.5" />'), False),
        ("a sha256", document(body=component(body='<downloaddialog><download sourceurl="http://x/a" sha256="%s" />'
                                                  '</downloaddialog>' % ("aB" * 32))), True),
        ("a short sha256", document(body=component(body='<downloaddialog><download sourceurl="http://x/a" sha256="ab" />'
                                                        '</downloaddialog>')), False),
        ("schema markup for editors", document(root='xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
                                                    'xsi:noNamespaceSchemaLocation="corvane.xsd"'), True),
    ]

    def test_values(self):
        with tempfile.TemporaryDirectory() as folder:
            for name, text, valid in self.CASES:
                with self.subTest(name):
                    path = os.path.join(folder, "c.xml")
                    with open(path, "w", encoding="utf-8") as f:
                        f.write(text)
                    result = xmllint(path)
                    self.assertEqual(result.returncode == 0, valid, result.stderr)
                    # corvane-pack judges the value as the schema does, with its place.
                    loaded = validate_strict(path)
                    self.assertEqual(loaded.returncode, 0 if valid else 1, loaded.stdout + loaded.stderr)
                    if not valid:
                        self.assertRegex(loaded.stderr, r"c\.xml\(1,\d+\): ")


if __name__ == "__main__":
    unittest.main()
