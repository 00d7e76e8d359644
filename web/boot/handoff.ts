/** The boot screen stays at most this long, whatever the host does. */
export const BOOT_TIMEOUT_MS = 1200;

export interface BootSteps {
  /** Asks the host for its address; '' when there is none. */
  primeServerConfig(): Promise<string>;
  setBootStatus(text: string): void;
  /** Removes the boot screen and mounts the app; called possibly twice, must act once. */
  mountApp(): void;
}

/**
 * Hands the page over from the static boot screen to the app: the app is mounted when the host's
 * address question settles or after 1.2 s, whichever comes first.
 */
export function bootHandOff(steps: BootSteps): void {
  steps.setBootStatus('正在连接服务器…');
  const timer = setTimeout(() => steps.mountApp(), BOOT_TIMEOUT_MS);
  let asked: Promise<string>;
  try {
    asked = steps.primeServerConfig();
  } catch (err) {
    asked = Promise.reject(err);
  }
  asked
    .then((base) => {
      if (base) steps.setBootStatus('已连接');
    })
    .catch(() => undefined)
    .finally(() => {
      clearTimeout(timer);
      steps.mountApp();
    });
}

/** Writes the boot screen's status line while it is still there. */
export function setBootStatus(text: string): void {
  const line = document.getElementById('boot-status');
  if (line) line.textContent = text;
}

/** Wraps `mount` so that only its first call does anything. */
export function once(mount: () => void): () => void {
  let done = false;
  return () => {
    if (done) return;
    done = true;
    mount();
  };
}
