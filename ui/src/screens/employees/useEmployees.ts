// The accounts with their figures, read when the page opens and again after
// each save, and the form that creates or edits one account.

import { useCallback, useEffect, useState } from "react";

import { commandApi, errorText } from "../../api/commands";
import type { EmployeeListItem } from "../../api/types";
import type { ToastApi } from "../../components/Toast";
import { useMounted } from "../../components/useMounted";
import { checkForm, saveRequest } from "./logic";
import type { EmployeeForm } from "./logic";

export function useEmployees(toast: ToastApi) {
  const alive = useMounted();
  const [employees, setEmployees] = useState<EmployeeListItem[] | null>(null);
  const [form, setForm] = useState<EmployeeForm | null>(null);
  const [saving, setSaving] = useState(false);

  const load = useCallback(async () => {
    try {
      const list = await commandApi.listEmployees();
      if (alive.current) setEmployees(list);
    } catch (error) {
      if (alive.current) toast.error(errorText(error));
    }
  }, [toast, alive]);

  useEffect(() => {
    void load();
  }, [load]);

  const rows = employees ?? [];
  const checks = form ? checkForm(form, rows, saving) : null;

  function edit(change: Partial<EmployeeForm>) {
    setForm((current) => (current ? { ...current, ...change } : current));
  }

  // The form stays open while it is being saved.
  function close() {
    if (!saving) setForm(null);
  }

  async function save() {
    if (!form) return;
    setSaving(true);
    try {
      const saved = await commandApi.saveEmployee(saveRequest(form), form.creating);
      toast.success(`${form.creating ? "Đã tạo nhân viên " : "Đã cập nhật nhân viên "}${saved.employeeCode}.`);
      if (alive.current) setForm(null);
      await load();
    } catch (error) {
      toast.error(errorText(error));
    } finally {
      if (alive.current) setSaving(false);
    }
  }

  return { employees, rows, form, open: setForm, edit, close, save, saving, checks };
}
