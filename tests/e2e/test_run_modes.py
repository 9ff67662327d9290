"""The run modes that read a configuration, as a user meets them: where the document
is found, the version question, the listing box, and the errors that end a run."""
import os
import unittest

from harness import BIN, CABINETS, FIXTURES, SCHEMA, VERSION, Folder, Run, document, marked_configuration, windows_path

EMBEDDED = os.path.join(BIN, "tests", "data", "manager", "embedded", "corvane.exe")


class DisplayConfig(Folder):
    def test_silent_listing_exits_zero(self):
        path = self.write("x.xml", document('<configuration type="install" language="A" />'))
        code, _ = Run("/q", "/DisplayConfig", "/ConfigFile", windows_path(path)).wait()
        self.assertEqual(code, 0)

    def test_full_level_box_shows_every_configuration_unresolved(self):
        body = ('<configuration type="install" language="First" />'
                '<configuration type="install" language="Unfit" lcid_filter="1" />'
                '<configuration type="reference" language="Ref"><configfile filename="absent.xml" />'
                '</configuration>')
        path = self.write("x.xml", document(body))
        run = Run("/DisplayConfig", "/ConfigFile", windows_path(path))
        box = run.window()
        self.assertIsNotNone(box)
        self.assertEqual(box["buttons"], ["OK"])
        self.assertEqual(box["texts"], ["Install, lang=First\r\n\r\nInstall, lang=Unfit\r\n\r\nReference , lang=Ref"])
        self.assertTrue(run.has_window(), "the listing waits for the user")
        run.press("OK")
        self.assertEqual(run.wait()[0], 0)

    def test_version_question(self):
        path = self.write("old.xml", document('<configuration type="install" language="A" />',
                                              schema='<schema version="1.0" />'))
        question = ("Configuration " + windows_path(path) + " version 1.0 does not match bootstrapper version.\r\n"
                    "Open and re-save configuration.xml with editor version " + VERSION + ".\r\n"
                    "Continue with installation?")
        # No ends the run with the loading error.
        run = Run("/DisplayConfig", "/ConfigFile", windows_path(path), *self.log_args())
        box = run.window()
        self.assertEqual(box["texts"], [question])
        self.assertEqual(box["buttons"], ["&Yes", "&No"])
        run.press("No")
        error = ("Configuration version in '" + windows_path(path) +
                 "' 1.0 does not match bootstrapper version " + VERSION)
        box = run.wait_for(lambda window: window != box, 10)
        self.assertEqual(box["texts"], [error])
        run.press("OK")
        self.assertEqual(run.wait()[0], -1)
        self.assertIn("Error: " + error, self.log_lines())
        # Silently the question answers Yes, once for each of the two managers.
        code, _ = Run("/q", "/DisplayConfig", "/ConfigFile", windows_path(path)).wait()
        self.assertEqual(code, 0)


class FindingTheDocument(Folder):
    def test_configuration_xml_beside_the_executable(self):
        exe = self.copy_of_corvane()
        expected = windows_path(os.path.join(self.folder, "configuration.xml"))
        code, _ = Run("/q", "/DisplayConfig", *self.log_args(), exe=exe).wait()
        self.assertEqual(code, -1)
        self.assertIn("Error: Missing '" + expected + "'", self.log_lines())

        os.remove(self.log)
        self.write("configuration.xml", document('<configuration type="install" />'))
        code, _ = Run("/q", "/DisplayConfig", *self.log_args(), exe=exe).wait()
        self.assertEqual(code, 0)
        self.assertIn("Loading configuration file: " + expected, self.log_lines())

    def test_embedded_resource_and_command_line(self):
        exe = self.copy_of_corvane(EMBEDDED)
        # The embedded document wins over configuration.xml beside the executable.
        self.write("configuration.xml", "not a document")
        code, _ = Run("/q", "/DisplayConfig", *self.log_args(), exe=exe).wait()
        self.assertEqual(code, 0)
        self.assertIn("Loaded configuration from embedded resource 'RES_CONFIGURATION'", self.log_lines())
        # And /ConfigFile wins over the embedded one, even when it is missing.
        os.remove(self.log)
        missing = windows_path(os.path.join(self.folder, "absent.xml"))
        code, _ = Run("/q", "/DisplayConfig", "/ConfigFile", missing, *self.log_args(), exe=exe).wait()
        self.assertEqual(code, -1)
        self.assertIn("Error: Missing '" + missing + "'", self.log_lines())


class LoadingErrors(Folder):
    def test_every_mode_but_help_needs_a_configuration_that_loads(self):
        broken = self.write("broken.xml", "<configurations><configuration type=\"install\">")
        for mode in (["/DisplayConfig"], ["/DisplayCab"], ["/ExtractCab"], []):
            with self.subTest(mode=mode):
                if os.path.exists(self.log):
                    os.remove(self.log)
                code, _ = Run("/q", *mode, "/ConfigFile", windows_path(broken), *self.log_args()).wait()
                self.assertEqual(code, -1)
                errors = [line for line in self.log_lines() if line.startswith("Error: ")]
                self.assertEqual(len(errors), 1)
                self.assertTrue(errors[0].startswith("Error: Error loading configuration: "), errors[0])

    def test_no_match_and_reference_errors(self):
        unfit = '<configuration type="install" lcid_filter="1" />'
        cases = [
            (document(unfit * 3), "No configuration matching locale and operating system found within 3 "
                                  "configuration(s)"),
            ('<configurations configuration_no_match_message="None of %s fits">' + SCHEMA + unfit * 3 +
             "</configurations>", "None of 3 fits"),
        ]
        self_path = os.path.join(self.folder, "self.xml")
        cases.append((document('<configuration type="reference"><configfile filename="' +
                               windows_path(self_path) + '" /></configuration>'),
                      "Maximum nested reference configuration level of 10 reached. "
                      "Do you have a circular reference?"))
        for text, error in cases:
            with self.subTest(error=error):
                if os.path.exists(self.log):
                    os.remove(self.log)
                path = self.write("self.xml", text)
                code, _ = Run("/q", "/ConfigFile", windows_path(path), *self.log_args()).wait()
                self.assertEqual(code, -1)
                self.assertIn("Error: " + error, self.log_lines())


class SeveralConfigurations(Folder):
    def test_silent_run_goes_through_every_configuration_in_sequence_order(self):
        path = self.write("two.xml", document(marked_configuration("first", self.folder) +
                                              marked_configuration("second", self.folder)))
        # A copy: the packing tests read the build's corvane.exe, which a run holds open.
        exe = self.copy_of_corvane()
        code, _ = Run("/q", "/ConfigFile", windows_path(path), *self.log_args(), exe=exe).wait()
        self.assertEqual(code, 0)
        self.assertEqual(self.order(), ["first", "second"])
        for name in ("first", "second"):
            self.assertTrue(os.path.exists(os.path.join(self.folder, name + ".mark")), name)
        lines = self.log_lines()
        success = ["*** Component '%s' (%s): SUCCESS" % (name, name) for name in ("first", "second")]
        self.assertEqual([line for line in lines if line in success], success)

        # Removal runs the configurations the other way round.
        os.remove(self.log)
        os.remove(os.path.join(self.folder, "order.txt"))
        code, _ = Run("/q", "/x", "/ConfigFile", windows_path(path), *self.log_args(), exe=exe).wait()
        self.assertEqual(code, 0)
        self.assertEqual(self.order(), ["second", "first"])
        for name in ("first", "second"):
            self.assertFalse(os.path.exists(os.path.join(self.folder, name + ".mark")), name)
        lines = self.log_lines()
        success = ["*** Component '%s' (%s): SUCCESS" % (name, name) for name in ("second", "first")]
        self.assertEqual([line for line in lines if line in success], success)


class CabinetModes(Folder):
    """A copy of corvane.exe that carries a configuration, cabinets and their list."""

    def setUp(self):
        super().setUp()
        self.exe = self.copy_of_corvane(os.path.join(CABINETS, "corvane.exe"))
        self.support = os.path.join(self.folder, "SupportFiles")

    def test_extract_only_mode_fills_support_files(self):
        code, _ = Run("/q", "/ExtractCab", *self.log_args(), exe=self.exe, cwd=self.folder).wait()
        self.assertEqual(code, 0)
        for name in ("readme.txt", os.path.join("tool", "run.txt")):
            with open(os.path.join(self.support, name), "rb") as got, \
                    open(os.path.join(FIXTURES, "cab", name), "rb") as want:
                self.assertEqual(got.read(), want.read(), name)
        lines = self.log_lines()
        self.assertIn("Extracting 'SETUP_1.CAB' for component '*'", lines)
        self.assertIn("Extracting 'SETUP_MY_TOOL_1.CAB' for component 'MY_TOOL'", lines)

    def test_list_only_mode_shows_the_list_and_wins_over_extraction(self):
        with open(os.path.join(CABINETS, "build", "expected_list.txt"), encoding="utf-8", newline="") as f:
            expected = f.read()
        run = Run("/DisplayCab", "/ExtractCab", exe=self.exe, cwd=self.folder)
        box = run.window()
        self.assertIsNotNone(box)
        self.assertEqual(box["texts"], [expected])
        run.press("OK")
        self.assertEqual(run.wait()[0], 0)
        self.assertFalse(os.path.exists(self.support))

    def test_list_only_mode_without_a_list(self):
        # The plain corvane.exe has no cabinet list: the loader's error ends the run.
        self.write("x.xml", document('<configuration type="install" />'))
        code, _ = Run("/q", "/DisplayCab", "/ConfigFile", windows_path(os.path.join(self.folder, "x.xml")),
                      *self.log_args()).wait()
        self.assertEqual(code, -1)
        errors = [line for line in self.log_lines() if line.startswith("Error: ")]
        self.assertEqual(len(errors), 1)
        self.assertIn("Invalid CUSTOM resource: RES_CAB_LIST", errors[0])


class NormalRun(Folder):
    def test_silent_run_of_a_configuration_without_components_succeeds(self):
        # The main dialog runs at every level; silently it starts and closes by itself.
        path = self.write("x.xml", document('<configuration type="install" />'))
        code, _ = Run("/q", "/ConfigFile", windows_path(path), *self.log_args()).wait()
        self.assertEqual(code, 0)
        lines = self.log_lines()
        self.assertIn("UI level: silent", lines)
        self.assertIn("Corvane finished, return code=0", lines)


if __name__ == "__main__":
    unittest.main()
