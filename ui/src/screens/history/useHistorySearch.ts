// The history search: the filter as typed, the page of sessions last asked
// for, and the actions on a row, after which the page is read again.

import { useCallback, useEffect, useRef, useState } from "react";

import { commandApi, errorText } from "../../api/commands";
import type { SessionListItem } from "../../api/types";
import { buildSearchRequest, emptyFilter, pageCount } from "./logic";
import type { HistoryFilter, RowAction } from "./logic";

type LoadOptions = { page?: number; filter?: HistoryFilter; pageSize?: number };

function runAction(action: RowAction, row: SessionListItem): Promise<unknown> {
  switch (action) {
    case "video":
      return commandApi.openSessionVideo(row.id);
    case "folder":
      return commandApi.openSessionFolder(row.id);
    case "protect":
    case "unprotect":
      return commandApi.protectSession(row.id, !row.isProtected);
    case "retry":
      return commandApi.retryProcessing(row.id);
  }
}

export function useHistorySearch() {
  const [filter, setFilter] = useState<HistoryFilter>(emptyFilter);
  const [items, setItems] = useState<SessionListItem[]>([]);
  const [page, setPage] = useState(1);
  const [pageSize, setPageSize] = useState(25);
  const [total, setTotal] = useState(0);
  const [loading, setLoading] = useState(false);
  const [errorMessage, setErrorMessage] = useState("");
  // The latest state for loads started from callbacks, and the number of the
  // latest load: when loads overlap, the table shows the last one asked for.
  const latest = useRef({ filter, page, pageSize });
  latest.current = { filter, page, pageSize };
  const loadNumber = useRef(0);

  const loadPage = useCallback(async (options: LoadOptions = {}) => {
    const wanted = { ...latest.current, ...options };
    const number = ++loadNumber.current;
    setLoading(true);
    setErrorMessage("");
    try {
      const reply = await commandApi.searchSessions(buildSearchRequest(wanted.filter, wanted.page, wanted.pageSize));
      if (number !== loadNumber.current) return;
      setItems(reply.items);
      setPage(reply.page);
      setPageSize(reply.pageSize);
      setTotal(reply.total);
    } catch (error) {
      if (number === loadNumber.current) setErrorMessage(errorText(error));
    } finally {
      if (number === loadNumber.current) setLoading(false);
    }
  }, []);

  useEffect(() => {
    void loadPage({ page: 1, filter: emptyFilter, pageSize: 25 });
    return () => {
      loadNumber.current += 1; // replies after the page was left are dropped
    };
  }, [loadPage]);

  const edit = (change: Partial<HistoryFilter>) => {
    setFilter((current) => ({ ...current, ...change }));
    latest.current = { ...latest.current, filter: { ...latest.current.filter, ...change } };
  };

  const clearFilter = () => {
    edit(emptyFilter);
    void loadPage({ page: 1, filter: emptyFilter });
  };

  const choosePageSize = (chosen: number) => {
    setPageSize(chosen);
    latest.current = { ...latest.current, pageSize: chosen };
    void loadPage({ page: 1, pageSize: chosen });
  };

  /** Runs the row's action; a failure shows in the error line, a success reloads the page. */
  async function act(action: RowAction, row: SessionListItem) {
    try {
      await runAction(action, row);
    } catch (error) {
      setErrorMessage(errorText(error));
      return;
    }
    await loadPage();
  }

  const pages = pageCount(total, pageSize);

  return {
    filter,
    items,
    page,
    pages,
    pageSize,
    total,
    loading,
    errorMessage,
    loadPage,
    edit,
    clearFilter,
    choosePageSize,
    act,
  };
}
