// Lets modules import the style sheets that Vite bundles.
declare module '*.css';
