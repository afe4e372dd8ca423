// Before React, which picks its task queue as it loads.
import "./immediate";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

// The shared stylesheet comes before any screen's own rules.
import "./styles/base.css";
import "./styles/frame.css";
import "./styles/lists.css";
import App from "./App";

// The first render replaces the start-up splash that index.html carries.
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
