"""The local-file protocol serves the live previews of a session folder under
the temporary root, and nothing else."""

import base64
import os
import unittest
import uuid

import harness

# An 8 x 8 JPEG.
PREVIEW_JPEG = base64.b64decode("/9j/4AAQSkZJRgABAgAAAQABAAD//gAQTGF2YzU5LjM3LjEwMAD/2wBDAAgEBAQEBAUFBQUFBQYGBgYGBgYGBgYGBgYHBwcICAgHBwcGBgcHCAgICAkJCQgICAgJCQoKCgwMCwsODg4RERT/xABMAAEBAAAAAAAAAAAAAAAAAAAABgEBAQAAAAAAAAAAAAAAAAAABgcQAQAAAAAAAAAAAAAAAAAAAAARAQAAAAAAAAAAAAAAAAAAAAD/wAARCAAIAAgDASIAAhEAAxEA/9oADAMBAAIRAxEAPwCtAR06f//Z")


class LocalFilesTest(harness.ProgramTestCase):
    def load_image(self, path):
        return self.session.execute_async(
            "const done = arguments[1]; const img = new Image();"
            "img.onload = () => done([img.naturalWidth, img.naturalHeight]);"
            "img.onerror = () => done('refused');"
            "img.src = 'lumetra-file://localhost/' + encodeURIComponent(arguments[0])"
            "  + '?t=' + Date.now();", path)

    def write(self, *parts, data=PREVIEW_JPEG):
        path = os.path.join(self.data.root, *parts)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)
        return path

    def test_previews_load_and_other_files_do_not(self):
        self.wait_for_page()
        session = str(uuid.uuid4())
        cam1 = self.write("temp", session, "cam1-preview.jpg")
        cam2 = self.write("temp", session, "cam2-preview.jpg")
        self.assertEqual(self.load_image(cam1), [8, 8])
        self.assertEqual(self.load_image(cam2), [8, 8])

        refused = [
            self.write("temp", session, "ffmpeg-cam1.log", data=b"rtsp://admin:secret@cam"),
            self.write("temp", session, "cam1.jpg"),
            self.write("temp", "camera-tests", "cam1-preview.jpg"),
            self.write("temp", session, "parts", "cam1-preview.jpg"),
            self.write("videos", "2026", "12", "17", "BAN01", "cam1-preview.jpg"),
            self.write("videos", "final.jpg"),
            self.write("config", str(uuid.uuid4()), "cam1-preview.jpg"),
            os.path.join(self.data.root, "temp", session, "..", "..", "videos", "final.jpg"),
            os.path.join(self.data.root, "temp", str(uuid.uuid4()), "cam1-preview.jpg"),
        ]
        for path in refused:
            with self.subTest(path=path):
                self.assertEqual(self.load_image(path), "refused")


if __name__ == "__main__":
    unittest.main()
