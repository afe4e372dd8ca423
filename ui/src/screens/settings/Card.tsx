// The frame of a settings card: its caption, its title and its body.

import type { ReactNode } from "react";

export function Card({ caption, title, wide, children }: { caption: string; title: string; wide?: boolean; children: ReactNode }) {
  return (
    <article className={wide ? "settings-card settings-card-wide" : "settings-card"}>
      <header className="settings-card-header">
        <div>
          <span>{caption}</span>
          <h2>{title}</h2>
        </div>
      </header>
      {children}
    </article>
  );
}
