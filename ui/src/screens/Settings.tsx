// The settings page. Not built yet: its page stays empty until it is.
export default function SettingsScreen() {
  return null;
}
