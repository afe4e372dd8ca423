// The recording page. Not built yet: its page stays empty until it is.
export default function RecordingScreen() {
  return null;
}
