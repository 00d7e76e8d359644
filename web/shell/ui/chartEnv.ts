// uPlot asks the display for its pixel ratio (matchMedia) as soon as it loads. A page always has
// matchMedia; a document without it (jsdom in unit tests, where the chart draws nothing) gets a
// stand-in that matches nothing, so that a view holding a chart can still be loaded there.
// Imported by chart.tsx before uPlot.

if (typeof window !== 'undefined' && typeof window.matchMedia !== 'function') {
  const noMatch = (query: string) =>
    ({
      matches: false,
      media: query,
      onchange: null,
      addListener: () => {},
      removeListener: () => {},
      addEventListener: () => {},
      removeEventListener: () => {},
      dispatchEvent: () => false,
    }) as MediaQueryList;
  Object.defineProperty(window, 'matchMedia', { configurable: true, writable: true, value: noMatch });
}

export {};
