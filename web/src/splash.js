// The index page shows a splash until the first screen has mounted; fade it, then drop it.
export function removeSplash() {
  const splash = document.getElementById('pellimor-splash');
  if (!splash || splash.dataset.leaving) return;
  splash.dataset.leaving = '1';
  splash.style.opacity = '0';
  splash.style.visibility = 'hidden';
  let done = false;
  const remove = () => {
    if (done) return;
    done = true;
    splash.remove();
  };
  splash.addEventListener('transitionend', remove, { once: true });
  // transitionend does not fire when transitions are off (reduced motion, hidden view).
  setTimeout(remove, 700);
}
