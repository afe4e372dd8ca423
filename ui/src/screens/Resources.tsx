// The resources page. Not built yet: its page stays empty until it is.
export default function ResourcesScreen() {
  return null;
}
