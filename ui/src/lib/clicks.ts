/**
 * A press handler that ignores the repeats of a multi-click. Start and stop take
 * each other's place under the pointer, so the second click of a double-click on
 * one would press the other; the system counts the clicks with its own
 * double-click time, and a keyboard press counts none.
 */
export const singlePress =
  (press: () => void) =>
  (e: { detail: number }): void => {
    if (e.detail > 1) return;
    press();
  };
