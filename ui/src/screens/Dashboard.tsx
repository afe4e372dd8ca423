// The dashboard page. Not built yet: its page stays empty until it is.
export default function DashboardScreen() {
  return null;
}
