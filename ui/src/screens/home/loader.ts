// Resolves, never throws: missing data shows as empty on the page.
export async function homeLoader(): Promise<null> {
  return null;
}
