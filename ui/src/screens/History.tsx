// The history page. Not built yet: its page stays empty until it is.
export default function HistoryScreen() {
  return null;
}
