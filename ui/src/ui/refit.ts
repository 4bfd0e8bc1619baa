/**
 * Runs `fit` now, whenever `box` changes size and once the fonts are in (a measure taken with a
 * fallback font is wrong by the time the page shows); answers the clean-up for an effect.
 */
export function refitOnResize(box: Element, fit: () => void): () => void {
  fit();
  const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(fit);
  observer?.observe(box);
  let live = true;
  void document.fonts?.ready.then(() => live && fit());
  return () => {
    live = false;
    observer?.disconnect();
  };
}
