// Texts and pictures the bundler builds into the page: "?raw" gives a file's text, "?inline" a data
// address of its bytes, so the page stays the same four files.
declare module '*?raw' {
  const text: string;
  export default text;
}
declare module '*?inline' {
  const address: string;
  export default address;
}
