"""The layer check against a scratch copy of the tree with one offence planted at a time: each must fail it, and
the tree as it stands must pass."""
import os
import shutil
import subprocess
import tempfile
import unittest

from lumen import REPO

SCRIPT = os.path.join(REPO, "scripts", "check-layers.sh")
PROGRAM = os.path.join("src", "testApp.cpp")

# (what, file, text added at its end)
OFFENCES = (
    ("a GLES header", PROGRAM, "#include <GLES3/gl3.h>\n"),
    ("the address of a GL function", PROGRAM, "static auto* clearing = &glClear;\n"),
    ("a GL call split over two lines", PROGRAM, "static void clear() { glClear\n    (0); }\n"),
    ("a GL function looked up by name", PROGRAM,
     "static void* lookUp() { return (void*)eglGetProcAddress(\"glClear\"); }\n"),
    ("GStreamer in the program", PROGRAM, "#include <gst/gst.h>\nstatic void start() { gst_init(nullptr, nullptr); }\n"),
    ("FreeImage in the program", PROGRAM, "#include <FreeImage.h>\n"),
    ("Poco outside files", os.path.join("kit", "graphics", "ofImage.cpp"), "#include <Poco/Path.h>\n"),
    ("libsoup outside web", os.path.join("kit", "osc", "ofxOscSender.cpp"), "#include <libsoup/soup.h>\n"),
    ("GLFW outside app", os.path.join("kit", "share", "ofShareSocket.cpp"), "static int k = GLFW_KEY_A;\n"),
    ("RtMidi in the program", PROGRAM, "static RtMidiIn* input = nullptr;\n"),
    ("JACK outside midi", os.path.join("kit", "web", "ofWebKey.cpp"), "#include <jack/jack.h>\n"),
    ("libsystemd outside service", os.path.join("kit", "app", "ofAppRunner.cpp"),
     "static int ready() { return sd_notify(0, \"READY=1\"); }\n"),
    ("an include that climbs out", PROGRAM, "#include \"../kit/base/ofLog.h\"\n"),
)


class LayerCheckTest(unittest.TestCase):
    def setUp(self):
        self.tree = tempfile.mkdtemp(prefix="lumen-layers-")
        self.addCleanup(shutil.rmtree, self.tree, ignore_errors=True)
        for folder in ("kit", "src", "tests", "bench"):
            shutil.copytree(os.path.join(REPO, folder), os.path.join(self.tree, folder))

    def check(self):
        return subprocess.run(["bash", SCRIPT], env={**os.environ, "LAYER_CHECK_ROOT": self.tree},
                              capture_output=True, text=True, timeout=60)

    def test_the_tree_passes_and_each_planted_offence_fails(self):
        self.assertEqual(self.check().returncode, 0)
        for what, path, text in OFFENCES:
            with self.subTest(what):
                planted = os.path.join(self.tree, path)
                with open(planted) as source:
                    original = source.read()
                with open(planted, "a") as source:
                    source.write(text)
                result = self.check()
                with open(planted, "w") as source:
                    source.write(original)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(path, result.stdout)


if __name__ == "__main__":
    unittest.main()
