// Resolves, never throws: missing data shows as empty on the page.
export async function settingsLoader(): Promise<null> {
  return null;
}
