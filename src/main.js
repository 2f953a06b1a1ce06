"use strict";

(function () {
  // The bridge is looked up at every use: the page also works in a plain browser, where it is absent.
  function nativeBridge() {
    const bridge = window.nativeBridge;
    return bridge && typeof bridge.invoke === "function" ? bridge : null;
  }

  function showStatus(message) {
    const status = document.getElementById("status");
    if (!status) {
      return;
    }
    status.hidden = message === undefined || message === null || message === "";
    status.textContent = message === undefined || message === null ? "" : String(message);
  }

  // async, so that a bridge that throws instead of rejecting still ends in a rejected promise.
  async function invoke(command, args) {
    const bridge = nativeBridge();
    if (!bridge) {
      throw new Error("the native bridge is not available");
    }
    return bridge.invoke(command, args);
  }

  async function copy(text, label) {
    try {
      if (nativeBridge()) {
        await invoke("copy_text", { text });
      } else if (navigator.clipboard && typeof navigator.clipboard.writeText === "function") {
        await navigator.clipboard.writeText(text);
      } else {
        throw new Error("clipboard unavailable");
      }
      showStatus(`Copied ${label}`);
    } catch (error) {
      // The native error text is meant for the console, not for the card.
      showStatus(`Could not copy ${label}`);
      console.error(error);
    }
  }

  async function openExternal(url) {
    if (nativeBridge()) {
      await invoke("open_external", { url });
      return;
    }
    window.open(url, "_blank", "noopener,noreferrer");
  }

  const RECORD_FIELDS = [
    "heading",
    "email",
    "phone",
    "websiteUrl",
    "websiteLabel",
    "remoteSupportUrl",
    "remoteSupportLabel",
  ];

  function setLink(id, text, href) {
    const link = document.getElementById(id);
    if (link) {
      link.textContent = text;
      link.setAttribute("href", href);
    }
  }

  async function hydrate() {
    if (!nativeBridge()) {
      return;
    }
    let info;
    try {
      info = await invoke("get_contact_info");
      // A malformed record would blank the card; the built-in details are better than nothing.
      if (!info || typeof info !== "object" || RECORD_FIELDS.some((k) => typeof info[k] !== "string")) {
        throw new Error("get_contact_info returned a malformed record");
      }
    } catch (error) {
      console.error(error);
      return;
    }
    const heading = document.querySelector("h1");
    if (heading) {
      heading.textContent = info.heading;
    }
    setLink("email-link", info.email, `mailto:${info.email}`);
    setLink("phone-link", info.phone, `tel:${info.phone}`);
    setLink("website-link", info.websiteLabel, info.websiteUrl);
    setLink("remote-support-link", info.remoteSupportLabel, info.remoteSupportUrl);
  }

  function trimmedText(id) {
    const element = document.getElementById(id);
    return element ? element.textContent.trim() : undefined;
  }

  // A click may target a text node (its parent is then the element that was clicked).
  function clickedElement(event) {
    const target = event.target;
    if (target instanceof Element) {
      return target;
    }
    return target && target.parentElement ? target.parentElement : null;
  }

  document.addEventListener("click", async (event) => {
    const clicked = clickedElement(event);
    if (!clicked) {
      return;
    }

    const copyButton = clicked.closest("[data-copy]");
    if (copyButton) {
      const kind = copyButton.getAttribute("data-copy");
      const email = trimmedText("email-link");
      const phone = trimmedText("phone-link");
      if (kind === "email" && email) {
        await copy(email, "email");
      } else if (kind === "phone" && phone) {
        await copy(phone, "phone");
      }
      return;
    }

    const link = clicked.closest("a.external[href]");
    if (link) {
      // The card never navigates and never opens a window of its own.
      event.preventDefault();
      try {
        await openExternal(link.href);
      } catch (error) {
        console.error(error);
      }
    }
  });

  const closeButton = document.getElementById("close");
  if (closeButton) {
    closeButton.addEventListener("click", async () => {
      try {
        await invoke("close_about");
      } catch (error) {
        console.error(error);
        window.close();
      }
    });
  }

  hydrate();
})();
