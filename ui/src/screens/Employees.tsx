// The employees page. Not built yet: its page stays empty until it is.
export default function EmployeesScreen() {
  return null;
}
